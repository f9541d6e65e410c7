#!/bin/sh
# The speech tests' synthesizer: speech-dispatcher's generic module runs it
# for each message. It takes as long as a voice would (a pause per message
# and one per character), then writes what it said; a message cut off
# meanwhile is killed before it writes anything.
#
#   speech_capture.sh DIR SECONDS_PER_MESSAGE SECONDS_PER_CHARACTER TEXT VOICE RATE PITCH VOLUME LANGUAGE
#
# DIR/begun.txt   the time each message began (seconds since the epoch) and its text
# DIR/spoken.txt  each message said to its end, one a line
# DIR/details.txt voice|rate|pitch|volume|language|text of each one said
dir=$1
printf '%s %s\n' "$(date +%s.%N)" "$4" >> "$dir/begun.txt"
characters=$(printf %s "$4" | wc -m)
pause=$(awk -v m="$2" -v c="$3" -v n="$characters" 'BEGIN { printf "%.3f", m + c * n }')
sleep "$pause"
printf '%s\n' "$4" >> "$dir/spoken.txt"
printf '%s|%s|%s|%s|%s|%s\n' "$5" "$6" "$7" "$8" "$9" "$4" >> "$dir/details.txt"
