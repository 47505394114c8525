"""bash completion, driven as bash drives it, against the real program: it offers the commands
--help lists, the option names `option list` shows, the sources and shows of the settings, quoted
for the shell, and for each choice the words the program itself accepts."""

import os
import re
import subprocess
import unittest

from clipwagon_words import SOURCE, ScratchHome, help_commands, help_options

COMPLETION = os.path.join(SOURCE, "data", "clipwagon.bash")

# Completes the last of the words given, as bash does on Tab, and prints the replies.
DRIVER = """
source "$0" || exit 1
complete -p clipwagon || exit 1
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_clipwagon clipwagon
printf '%s\\n' "${COMPREPLY[@]}"
"""


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = ScratchHome()
        recordings = os.path.join(cls.home.path, "recordings")
        for name in ("TV Shows", "Clips"):
            cls.home.clipwagon("source", "add", name, recordings)
        for name in ("Garden & Home", "The News"):
            cls.home.clipwagon("show", "set", name, "--quota", "3")

    @classmethod
    def tearDownClass(cls):
        cls.home.close()

    def complete(self, *words):
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", DRIVER, COMPLETION,
                                 "clipwagon", *words], env=self.home.env, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        replies = result.stdout.splitlines()[1:]  # after `complete -p`
        return sorted(reply for reply in replies if reply)

    def test_offers_the_commands_and_options_of_help(self):
        commands = help_commands()
        first = {words[0] for words in commands}
        self.assertEqual(self.complete(""), sorted(first | set(help_options())))
        for command in first:
            with self.subTest(command=command):
                second = {words[1] for words in commands if words[0] == command and len(words) > 1}
                self.assertEqual(self.complete(command, ""), sorted(second))

    def test_offers_the_option_names_and_yes_or_no(self):
        listed = self.home.clipwagon("option", "list").stdout.splitlines()
        names = sorted(line.split(" = ")[0] for line in listed)
        self.assertGreater(len(names), 10)
        self.assertEqual(self.complete("option", "set", ""), names)
        self.assertEqual(self.complete("option", "set", "Serve"),
                         [name for name in names if name.startswith("Serve")])
        self.assertEqual(self.complete("option", "set", "ServeEnabled", ""), ["no", "yes"])
        self.assertEqual(self.complete("option", "set", "ServePort", ""), [])
        self.assertEqual(self.complete("option", "set", "ServePort", "9000", "--"), ["--yes"])

    def test_offers_the_sources_and_shows_quoted_for_the_shell(self):
        cases = [
            (("source", "show", ""), ["Clips", r"TV\ Shows"]),
            (("source", "remove", "TV"), [r"TV\ Shows"]),
            (("source", "show", '"TV'), ["TV Shows"]),  # inside a quote the user opened
            (("show", "set", ""), [r"Garden\ \&\ Home", r"The\ News"]),
            (("show", "feed", r"The\ N"), [r"The\ News"]),
            (("show", "feed", "'Gar"), ["Garden & Home"]),
            (("show", "set", "The News", "--podcast", ""), ["no", "yes"]),
            (("show", "set", "The News", "--q"), ["--quota"]),
        ]
        for words, replies in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words), replies)

    def test_offers_the_words_the_program_accepts(self):
        # The program names what it accepts when it is given something else.
        for option in ("--type", "--recorder", "--codec", "--quality", "--commercials"):
            with self.subTest(option=option):
                refused = self.home.clipwagon("source", "add", "X", "/x", option, "nonsense",
                                              check=False)
                self.assertEqual(refused.returncode, 2)
                accepted = re.split(r", | or ", re.split(r"use (?:one of: )?", refused.stderr)[1]
                                    .strip())
                offered = self.complete("source", "add", "X", "/x", option, '"')
                self.assertEqual(offered, sorted(accepted))


if __name__ == "__main__":
    unittest.main()
