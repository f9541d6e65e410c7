"""The desktop's speech service for end-to-end tests: a HOME whose
speech-dispatcher configuration chooses the generic module with
tests/common/speech_capture.sh, which takes as long as a voice would and then
appends what it said to a file, one message a line, and a private
XDG_RUNTIME_DIR. The client's speech library starts the service by itself
(and again after kill()).

    speaker = SpeechService(home)
    env = speaker.environment()
    ...
    speaker.wait_for("Speech on.")
    speaker.stop()
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

CAPTURE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "common",
                       "speech_capture.sh")

# espeak-ng at its usual 170 words a minute says about 17 characters of game
# text a second (measured on the demo world's rooms, help and notices).
ESPEAK_SECONDS_PER_CHARACTER = 0.06


class SpeechService:
    def __init__(self, home, seconds_per_message=0.0, seconds_per_character=0.0, sound_device=None):
        """seconds_per_message and seconds_per_character: how long the module
        takes to "say" a line, so that a flood can outrun it. sound_device:
        the ALSA configuration the HOME gets (the client's sound goes there
        too); by default one that discards everything."""
        self.home = home
        self.runtime = tempfile.mkdtemp(prefix="tessel_run_")
        os.chmod(self.runtime, 0o700)
        self.folder = tempfile.mkdtemp(prefix="tessel_spoken_")
        self.path = os.path.join(self.folder, "spoken.txt")
        conf = os.path.join(home, ".config", "speech-dispatcher")
        os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
        os.makedirs(os.path.join(home, "speechd-log"), exist_ok=True)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('AddModule "filewriter" "sd_generic" "filewriter.conf"\n'
                    'DefaultModule filewriter\n'
                    'AudioOutputMethod "alsa"\n'
                    'Timeout 10\n'
                    f'LogDir "{home}/speechd-log"\n')
        with open(os.path.join(conf, "modules", "filewriter.conf"), "w") as f:
            f.write(f'GenericExecuteSynth "sh {CAPTURE} {self.folder} {seconds_per_message} {seconds_per_character}'
                    " \\'$DATA\\' \\'$VOICE\\' \\'$RATE\\' \\'$PITCH\\' \\'$VOLUME\\' \\'$LANGUAGE\\'\"\n"
                    'GenericMaxChunkLength 10000\n'
                    # Whole messages, one a line: split only at a tab, which
                    # spoken text never holds.
                    'GenericDelimiters "\t"\n'
                    'AddVoice "en" "MALE1" "plain"\n'
                    'GenericLanguage "en" "english" "utf-8"\n')
        # The module opens the sound device even though it never plays.
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(sound_device or 'pcm.!default { type null }\n')

    def environment(self, socket_gone=False):
        env = {"XDG_RUNTIME_DIR": self.runtime, "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        if socket_gone:
            env["SPEECHD_ADDRESS"] = "unix_socket:" + os.path.join(self.runtime, "gone", "speechd.sock")
        return env

    def _lines(self, name):
        try:
            with open(os.path.join(self.folder, name), "rb") as f:
                return f.read().decode("utf-8", errors="replace").split("\n")[:-1]
        except FileNotFoundError:
            return []

    def spoken(self):
        """Every message said to its end."""
        return self._lines("spoken.txt")

    def begun(self):
        """(wall-clock time, text) of every message the module began to say."""
        out = []
        for line in self._lines("begun.txt"):
            stamp, _, text = line.partition(" ")
            out.append((float(stamp), text))
        return out

    def wait_for(self, expected, timeout=20.0, after=0):
        """Waits until a line from index `after` on contains `expected` (or
        satisfies it, when it is a function of the lines); returns the index
        of the line found."""
        deadline = time.monotonic() + timeout
        lines = []
        while time.monotonic() < deadline:
            lines = self.spoken()
            for i in range(after, len(lines)):
                if (expected(lines[i]) if callable(expected) else expected in lines[i]):
                    return i
            time.sleep(0.05)
        raise AssertionError(f"never said {expected!r} within {timeout}s; said:\n" + "\n".join(lines[after:]))

    def other_client_says(self, text, priority="message"):
        """Another program (a screen reader's key echo, say) speaks through
        the same service, at its own priority."""
        env = dict(os.environ, HOME=self.home, **self.environment())
        subprocess.run(["spd-say", "-P", priority, text], env=env, check=True, timeout=10)

    def _pids(self):
        folder = os.path.join(self.runtime, "speech-dispatcher", "pid")
        pids = []
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            try:
                with open(os.path.join(folder, name)) as f:
                    pids.append(int(f.read().strip()))
            except (OSError, ValueError):
                pass
        return pids

    def kill(self):
        """Ends the service the way a crash would."""
        pids = self._pids()
        assert pids, "no speech service runs"
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return pids

    def stop(self):
        for pid in self._pids():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.folder, ignore_errors=True)
