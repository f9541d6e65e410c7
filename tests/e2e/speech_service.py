"""The desktop's speech service for end-to-end tests: a HOME whose
speech-dispatcher configuration chooses the generic module with a command
that appends what it is given to a file, one message a line, and a private
XDG_RUNTIME_DIR. The client's speech library starts the service by itself.

    speaker = SpeechService(home)
    env = speaker.environment()
    ...
    speaker.wait_for("Speech on.")
    speaker.stop()
"""
import os
import shutil
import signal
import tempfile
import time


class SpeechService:
    def __init__(self, home, seconds_per_message=0.0):
        """seconds_per_message: how long the module takes to "say" a line,
        so that a flood can outrun it."""
        self.home = home
        self.runtime = tempfile.mkdtemp(prefix="tessel_run_")
        os.chmod(self.runtime, 0o700)
        self.path = os.path.join(home, "spoken.txt")
        conf = os.path.join(home, ".config", "speech-dispatcher")
        os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
        os.makedirs(os.path.join(home, "speechd-log"), exist_ok=True)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('AddModule "filewriter" "sd_generic" "filewriter.conf"\n'
                    'DefaultModule filewriter\n'
                    'AudioOutputMethod "alsa"\n'
                    'Timeout 10\n'
                    f'LogDir "{home}/speechd-log"\n')
        pause = f"sleep {seconds_per_message}; " if seconds_per_message else ""
        with open(os.path.join(conf, "modules", "filewriter.conf"), "w") as f:
            f.write(f'GenericExecuteSynth "{pause}printf \'%s\\\\n\' \\\'$DATA\\\' >> {self.path}"\n'
                    'GenericMaxChunkLength 10000\n'
                    # Whole messages, one a line: split only at a tab, which
                    # spoken text never holds.
                    'GenericDelimiters "\t"\n'
                    'AddVoice "en" "MALE1" "plain"\n'
                    'GenericLanguage "en" "english" "utf-8"\n')
        # The module opens the sound device even though it never plays.
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type null }\n')

    def environment(self, socket_gone=False):
        env = {"XDG_RUNTIME_DIR": self.runtime, "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        if socket_gone:
            env["SPEECHD_ADDRESS"] = "unix_socket:" + os.path.join(self.runtime, "gone", "speechd.sock")
        return env

    def spoken(self):
        try:
            with open(self.path, "rb") as f:
                return f.read().decode("utf-8", errors="replace").split("\n")[:-1]
        except FileNotFoundError:
            return []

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

    def stop(self):
        folder = os.path.join(self.runtime, "speech-dispatcher", "pid")
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            try:
                with open(os.path.join(folder, name)) as f:
                    os.kill(int(f.read().strip()), signal.SIGTERM)
            except (OSError, ValueError):
                pass
        shutil.rmtree(self.runtime, ignore_errors=True)
