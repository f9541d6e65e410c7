"""The desktop's screen reader for end-to-end tests: Debian's Orca, run in
the test's own session bus (the caller runs under dbus-run-session; the
accessibility bus starts on demand), with its settings in the test's HOME so
that it starts with speech on and speaks through speech-dispatcher, whose
module writes every utterance to a file with the time it was handed over
(tab-separated: seconds since the epoch, text). Paced, the module is
tests/common/speech_capture.sh instead: it takes as long as a voice would,
and an utterance cut off before its end is not written as said.

    orca = OrcaReader(home, display)
    env = orca.environment()          # for the client: the same speech service
    orca.start()                      # waits until Orca says it is on
    orca.wait_for("By what name are you known?")
    orca.stop()
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Orca's own settings: speech on, no echo of keys and words (what the
# player types is not what the tests listen for).
SETTINGS = {"enableSpeech": True, "enableKeyEcho": False, "enableEchoByWord": False,
            "enableEchoByCharacter": False, "enableEchoBySentence": False, "enableTutorialMessages": False,
            "speechServerFactory": "orca.speechdispatcherfactory", "onlySpeakDisplayedText": False,
            "activeProfile": ["Default", "default"], "startingProfile": ["Default", "default"]}


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from speech_service import CAPTURE  # noqa: E402


class OrcaReader:
    def __init__(self, home, display, pace=None, key_echo=False):
        """pace: (seconds per message, seconds per character) the module
        takes to say an utterance; None says at once. key_echo: Orca says
        the keys pressed, as it does out of the box."""
        self.home, self.display = home, display
        self.runtime = tempfile.mkdtemp(prefix="tessel_orca_run_")
        os.chmod(self.runtime, 0o700)
        self.path = os.path.join(home, "orca_spoken.txt")
        self.pace = pace
        self.folder = tempfile.mkdtemp(prefix="tessel_orca_spoken_") if pace else None
        self.proc = None
        settings = dict(SETTINGS, enableKeyEcho=key_echo)
        conf = os.path.join(home, ".config", "speech-dispatcher")
        os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
        os.makedirs(os.path.join(home, "speechd-log"), exist_ok=True)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('AddModule "filewriter" "sd_generic" "filewriter.conf"\n'
                    'DefaultModule filewriter\n'
                    'AudioOutputMethod "alsa"\n'
                    'Timeout 60\n'
                    f'LogDir "{home}/speechd-log"\n')
        with open(os.path.join(conf, "modules", "filewriter.conf"), "w") as f:
            if pace:
                f.write(f'GenericExecuteSynth "sh {CAPTURE} {self.folder} {pace[0]} {pace[1]}'
                        " \\'$DATA\\' \\'$VOICE\\' \\'$RATE\\' \\'$PITCH\\' \\'$VOLUME\\' \\'$LANGUAGE\\'\"\n")
            else:
                # The time is taken when the module starts to "say" the text.
                f.write(f'GenericExecuteSynth "printf \'%s\\\\t%s\\\\n\' $(date +%s.%N) \\\'$DATA\\\' >> {self.path}"\n')
            f.write('GenericMaxChunkLength 10000\n'
                    'GenericDelimiters "\t"\n'
                    'AddVoice "en" "MALE1" "plain"\n'
                    'GenericLanguage "en" "english" "utf-8"\n')
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type null }\n')
        orca_dir = os.path.join(home, ".local", "share", "orca")
        os.makedirs(orca_dir, exist_ok=True)
        with open(os.path.join(orca_dir, "user-settings.conf"), "w") as f:
            json.dump({"general": settings, "pronunciations": {}, "keybindings": {},
                       "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {},
                                                "keybindings": {}, **settings}}}, f)

    def environment(self):
        """Variables for Orca and the client alike: the same speech service."""
        return {"XDG_RUNTIME_DIR": self.runtime, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"), "GSETTINGS_BACKEND": "memory",
                "DISPLAY": self.display}

    def start(self, timeout=40.0):
        env = dict(os.environ)
        env.update(self.environment())
        env["HOME"] = self.home
        env.pop("NO_AT_BRIDGE", None)
        self.log = open(os.path.join(self.home, "orca_output.txt"), "wb")
        self.proc = subprocess.Popen(["orca", "--replace"], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.wait_for("Screen reader on", timeout=timeout)
        return self

    def _paced_lines(self, name):
        try:
            with open(os.path.join(self.folder, name), "rb") as f:
                return f.read().decode("utf-8", errors="replace").split("\n")[:-1]
        except FileNotFoundError:
            return []

    def details(self):
        """Paced: (voice, rate, pitch, volume, language, text) of each
        utterance said to its end, whichever program spoke it."""
        return [tuple(line.split("|", 5)) for line in self._paced_lines("details.txt")]

    def utterances(self):
        """(time, text) of everything said so far, in order; paced, of
        everything begun, cut off or not."""
        if self.pace:
            out = []
            for line in self._paced_lines("begun.txt"):
                stamp, _, text = line.partition(" ")
                out.append((float(stamp), text))
            return out
        try:
            with open(self.path, "rb") as f:
                raw = f.read().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return []
        out = []
        for line in raw.split("\n")[:-1]:
            stamp, _, text = line.partition("\t")
            try:
                out.append((float(stamp), text))
            except ValueError:
                # A message that held a line end goes on on the next line.
                if out:
                    out[-1] = (out[-1][0], out[-1][1] + "\n" + line)
        return out

    def spoken(self):
        """What was said, in order; paced, only what was said to its end."""
        if self.pace:
            return self._paced_lines("spoken.txt")
        return [text for _, text in self.utterances()]

    def wait_for(self, expected, timeout=20.0, after=0):
        """Waits for an utterance from index `after` on that contains
        `expected` (or satisfies it, a function of the text); its index."""
        deadline = time.monotonic() + timeout
        lines = []
        while time.monotonic() < deadline:
            lines = self.spoken()
            for i in range(after, len(lines)):
                if expected(lines[i]) if callable(expected) else expected in lines[i]:
                    return i
            if self.proc is not None and self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError(f"Orca never said {expected!r} within {timeout}s; said:\n" + "\n".join(lines[after:]))

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        if self.proc is not None:
            self.log.close()
        folder = os.path.join(self.runtime, "speech-dispatcher", "pid")
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            try:
                with open(os.path.join(folder, name)) as f:
                    os.kill(int(f.read().strip()), signal.SIGTERM)
            except (OSError, ValueError):
                pass
        shutil.rmtree(self.runtime, ignore_errors=True)
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
