"""The desktop entries and the AppStream metadata validate, the metadata names the desktop file
the window gives as its own and screenshots the repository holds, and every place that states
the version states the same one."""

import os
import re
import unittest
import xml.etree.ElementTree as ElementTree

from clipwagon_words import BINARY, SOURCE, run

DATA = os.path.join(SOURCE, "data")
METAINFO = os.path.join(DATA, "io.github.clipwagon.clipwagon.metainfo.xml")


class DesktopMetadata(unittest.TestCase):
    def test_desktop_entries_validate(self):
        for name in ("clipwagon.desktop", "clipwagon-autostart.desktop"):
            with self.subTest(name=name):
                result = run(["desktop-file-validate", os.path.join(DATA, name)], check=False)
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_metainfo_validates_pedantically(self):
        result = run(["appstreamcli", "validate", "--pedantic", "--no-net", METAINFO], check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # Not even a hint or a remark.
        self.assertNotRegex(result.stdout, r"(?m)^[EWIP]: ", result.stdout)

    def test_metainfo_names_the_window_and_shipped_screenshots(self):
        component = ElementTree.parse(METAINFO).getroot()
        launchable = component.find("launchable").text
        self.assertTrue(os.path.exists(os.path.join(DATA, launchable)))
        with open(os.path.join(SOURCE, "src/app/window_main.cpp")) as window:
            self.assertIn(f'setDesktopFileName("{launchable.removesuffix(".desktop")}")',
                          window.read())
        images = [image.text for image in component.iter("image")]
        self.assertGreater(len(images), 0)
        for image in images:
            with self.subTest(image=image):
                name = image.rsplit("/", 1)[-1]
                self.assertTrue(image.endswith("/docs/" + name))
                self.assertTrue(os.path.exists(os.path.join(SOURCE, "docs", name)))

    def test_version_is_the_same_everywhere(self):
        version = run([BINARY, "--version"]).stdout.split()[1]  # "Clipwagon 1.0.0 (commit)"
        release = ElementTree.parse(METAINFO).getroot().find("releases/release")
        self.assertEqual(release.get("version"), version)
        with open(os.path.join(DATA, "changelog")) as changelog:
            self.assertRegex(changelog.readline(), rf"^clipwagon \({re.escape(version)}\) ")


if __name__ == "__main__":
    unittest.main()
