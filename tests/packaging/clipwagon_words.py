"""What `clipwagon --help` lists, for the tests that check the manual page and the completion
against it, and a scratch home for running the program."""

import os
import re
import subprocess
import tempfile

BINARY = os.environ["CLIPWAGON_BINARY"]
SOURCE = os.environ["CLIPWAGON_SOURCE"]


def run(args, env=None, check=True, stdin=None, timeout=120):
    result = subprocess.run(args, env=env, stdin=stdin, capture_output=True, text=True,
                            timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(
            f"{args} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def help_text():
    return run([BINARY, "--help"]).stdout


def _sections():
    """The help's sections by their heading, each as its lines."""
    sections, current = {}, None
    for line in help_text().splitlines():
        heading = re.match(r"([A-Z][a-z]+)(?::| \()", line)
        if heading:
            current = heading[1]
            sections[current] = []
        elif current and line.startswith(" "):
            sections[current].append(line)
    return sections


def help_options():
    """The program's own options: /START, --start, --headless, ..."""
    options = []
    for line in _sections()["Options"]:
        left = re.split(r"\s{2,}", line.strip())[0]
        options += [word.split(" ")[0] for word in left.split(", ")]
    return options


def help_commands():
    """The commands as their words: ["source", "list"], ["status"], ["failed", "retry"], ..."""
    commands = []
    for line in _sections()["Commands"]:
        if not re.match(r"^  [a-z]", line):
            continue  # a continued line
        words = []
        for word in re.split(r"\s{2,}", line.strip())[0].split(" "):
            if not re.fullmatch(r"[a-z]+", word):
                break
            words.append(word)
        commands.append(words)
    assert len(commands) > 5, "no commands found in --help"
    return commands


def help_long_options():
    """Every --name the help mentions, the commands' own included."""
    return sorted(set(re.findall(r"--[a-z][a-z-]*", help_text())))


class ScratchHome:
    """A home of its own: settings, data and runtime folders that the test throws away."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="clipwagon-packaging-")
        self.path = self.folder.name
        self.env = dict(os.environ)
        for variable, name in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                               ("XDG_DATA_HOME", "data"), ("XDG_RUNTIME_DIR", "runtime")):
            folder = os.path.join(self.path, name)
            os.makedirs(folder, mode=0o700)
            self.env[variable] = folder
        self.env["PATH"] = os.path.dirname(BINARY) + os.pathsep + os.environ["PATH"]

    def clipwagon(self, *args, program=BINARY, check=True):
        return run([program, *args], env=self.env, check=check)

    def close(self):
        self.folder.cleanup()
