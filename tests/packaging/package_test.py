"""The Debian package: built once by `scripts/package.sh` (the Build class, which the other tests
need first), then its files and fields, lintian's verdict, and an install on this machine that
transcodes a recording with the installed program and is removed again without a trace."""

import fcntl
import glob
import os
import signal
import subprocess
import sys
import time
import unittest

from clipwagon_words import SOURCE, ScratchHome, run

PACKAGE_DIR = os.environ["CLIPWAGON_PACKAGE_DIR"]
SKIPPED = 77  # ctest's skip status


def package():
    found = glob.glob(os.path.join(PACKAGE_DIR, "clipwagon_*.deb"))
    assert len(found) == 1, f"expected one package in {PACKAGE_DIR}, found {found}"
    return found[0]


def contents(deb):
    """The package's paths, without the leading '.'."""
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    return [line.split(None, 5)[5].lstrip(".") for line in listing]


class Build(unittest.TestCase):
    def test_package_builds(self):
        # ccache has what the test build compiled; without it this is a whole build.
        run([os.path.join(SOURCE, "scripts", "package.sh"), PACKAGE_DIR], timeout=None)
        self.assertRegex(os.path.basename(package()), r"^clipwagon_\d+\.\d+\.\d+_amd64\.deb$")


class Contents(unittest.TestCase):
    def test_installs_its_files_where_debian_looks(self):
        paths = contents(package())
        for path in ("/usr/bin/clipwagon",
                     "/usr/lib/systemd/user/clipwagon.service",
                     "/etc/xdg/autostart/clipwagon.desktop",
                     "/usr/share/applications/clipwagon.desktop",
                     "/usr/share/metainfo/io.github.clipwagon.clipwagon.metainfo.xml",
                     "/usr/share/icons/hicolor/scalable/apps/clipwagon.svg",
                     "/usr/share/clipwagon/comskip.ini",
                     "/usr/share/man/man1/clipwagon.1.gz",
                     "/usr/share/bash-completion/completions/clipwagon",
                     "/usr/share/doc/clipwagon/copyright",
                     "/usr/share/doc/clipwagon/changelog.gz"):
            with self.subTest(path=path):
                self.assertIn(path, paths)
        self.assertEqual([path for path in paths if path.startswith("/usr/local")], [])

    def test_the_service_starts_the_installed_program(self):
        tar = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", package()], stdout=subprocess.PIPE)
        service = run(["tar", "-xO", "./usr/lib/systemd/user/clipwagon.service"],
                      stdin=tar.stdout).stdout
        tar.wait()
        self.assertIn("\nExecStart=/usr/bin/clipwagon --headless\n", service)

    def test_names_the_libraries_and_the_programs_it_runs(self):
        def field(name):
            return run(["dpkg-deb", "-f", package(), name]).stdout.strip()
        depends = field("Depends")
        for needed in ("ffmpeg", "libqt6core6", "libqt6widgets6", "libtag1v5", "libgpod4",
                       "libvlc5", "libqt6sql6-sqlite"):
            with self.subTest(needed=needed):
                self.assertRegex(depends, rf"(^|, ){needed}\b")
        self.assertIn("comskip", field("Recommends"))
        self.assertIn("slurm-client", field("Suggests"))
        conffiles = run(["dpkg-deb", "-I", package(), "conffiles"]).stdout.split()
        self.assertEqual(conffiles, ["/etc/xdg/autostart/clipwagon.desktop"])


class Lintian(unittest.TestCase):
    def test_lintian_finds_no_error(self):
        result = run(["lintian", "--fail-on", "error", package()], check=False)
        print(result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


def installed():
    status = run(["dpkg-query", "-W", "-f=${Status}", "clipwagon"], check=False).stdout
    return status == "install ok installed"


def apt_get(*args):
    run(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", *args],
        env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


class Install(unittest.TestCase):
    """Installs the package on this machine; only as root, and never over an installed one."""

    def test_installs_transcodes_and_leaves_nothing_behind(self):
        apt_get("install", "--no-install-recommends", os.path.abspath(package()))
        try:
            files = run(["dpkg", "-L", "clipwagon"]).stdout.splitlines()
            self.assertIn("/usr/bin/clipwagon", files)
            self.assertRegex(run(["/usr/bin/clipwagon", "--version"]).stdout, r"^Clipwagon \d")
            self.assertEqual(run(["man", "-w", "clipwagon"]).stdout.strip(),
                             "/usr/share/man/man1/clipwagon.1.gz")
            self.transcode_one_recording()
        finally:
            apt_get("purge", "clipwagon")
        self.assertFalse(installed())
        left = [path for path in files if os.path.lexists(path)
                and (not os.path.isdir(path) or "clipwagon" in path)]
        self.assertEqual(left, [])

    def transcode_one_recording(self):
        home = ScratchHome()
        self.addCleanup(home.close)
        recordings = os.path.join(home.path, "recordings")
        videos = os.path.join(home.path, "videos")
        os.makedirs(recordings)
        run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
             "testsrc=duration=1:size=320x240:rate=25", "-f", "lavfi", "-i", "sine=duration=1",
             "-shortest", "-pix_fmt", "yuv420p", os.path.join(recordings, "Show-Pilot.mpg")])
        installed_program = "/usr/bin/clipwagon"
        home.clipwagon("source", "add", "Recordings", recordings, "--type", "Other", "--mask",
                       "*.mpg", program=installed_program)
        home.clipwagon("option", "set", "iPodVideoPath", videos, program=installed_program)
        home.clipwagon("option", "set", "RecordingQuietSeconds", "0", program=installed_program)
        env = dict(home.env, PATH=os.environ["PATH"])  # nothing from the build tree
        log_name = os.path.join(home.path, "headless.log")
        with open(log_name, "w") as log:
            program = subprocess.Popen([installed_program, "--headless"], env=env,
                                       stdout=log, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and program.poll() is None:
                with open(log_name) as log:
                    if "Transcoding finished successfully" in log.read():
                        break
                time.sleep(0.2)
        finally:
            program.send_signal(signal.SIGTERM)
            program.wait(timeout=60)
        with open(log_name) as log:
            output = log.read()
        self.assertIn("Transcoding finished successfully", output)
        self.assertEqual(program.returncode, 0, output)
        self.assertTrue(any(name.endswith(".mp4") for name in os.listdir(videos)), output)


if __name__ == "__main__":
    if sys.argv[1:] == ["Install"]:
        if os.geteuid() != 0:
            print("skipped: installing a package needs root")
            sys.exit(SKIPPED)
        # One install at a time on this machine, whichever checkout runs it.
        lock = open("/run/lock/clipwagon-package-test.lock", "w")
        fcntl.flock(lock, fcntl.LOCK_EX)
        if installed():
            print("skipped: a clipwagon package is installed here, and this test would remove it")
            sys.exit(SKIPPED)
    unittest.main()
