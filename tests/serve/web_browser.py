#!/usr/bin/python3
"""A phone's browser against a running headless Clipwagon: real headless Chromium, driven by
Selenium. It pairs through the one-time address `clipwagon serve pair` prints, switches
transcoding off and on and retries a failed recording, and checks each in the engine's own
status; a second browser without a session gets no actions and no paths; forged forms, a spent
and an expired pairing address are refused.

The browsers reach the server through a small relay that connects from 127.0.0.2, so the server
takes them for browsers elsewhere on the network (only 127.0.0.1 is this machine to it).

Usage: web_browser.py PROGRAM PORT FAILED_RECORDING SCREENSHOT_FOLDER
Prints "secret: VALUE" for every code and cookie it saw, so the caller can look for them on disk.
"""

import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PROGRAM, PORT, FAILED, SHOTS = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
LOCAL = f"http://127.0.0.1:{PORT}"


def relay(listener):
    """Forwards each connection to the server from the address 127.0.0.2."""
    def pump(source, target):
        try:
            while data := source.recv(65536):
                target.sendall(data)
        except OSError:
            pass
        finally:
            for end in (source, target):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    while True:
        client, _ = listener.accept()
        server = socket.socket()
        server.bind(("127.0.0.2", 0))
        server.connect(("127.0.0.1", PORT))
        threading.Thread(target=pump, args=(client, server), daemon=True).start()
        threading.Thread(target=pump, args=(server, client), daemon=True).start()


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
threading.Thread(target=relay, args=(listener,), daemon=True).start()
ELSEWHERE = f"http://127.0.0.1:{listener.getsockname()[1]}"


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--user-data-dir=" + tempfile.mkdtemp()):
        options.add_argument(argument)
    # A phone's screen (a window of the desktop browser is never narrower than 500 pixels).
    options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
        "width": 390, "height": 844, "pixelRatio": 2}})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def status():
    """The engine's status, as this machine sees it."""
    with urllib.request.urlopen(LOCAL + "/status.json", timeout=10) as answer:
        return json.load(answer)


def wait_until(what, check, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if check():
            return
        time.sleep(0.1)
    raise AssertionError("waited in vain for: " + what)


def pairing_address(lifetime=None):
    env = dict(os.environ)
    if lifetime:
        env["CLIPWAGON_PAIRING_SECONDS"] = str(lifetime)
    out = subprocess.run([PROGRAM, "serve", "pair"], env=env, check=True,
                         capture_output=True, text=True).stdout
    address = re.search(r"http://\S+/pair\?code=(\S+)", out)
    print("secret:", address.group(1))
    return ELSEWHERE + "/pair?code=" + address.group(1)


def click(driver, label):
    """Presses a form's button and waits for the page it leads to."""
    page = driver.find_element(By.TAG_NAME, "html")
    driver.find_element(By.XPATH, f"//button[normalize-space()='{label}']").click()
    wait_until("the next page", lambda: gone(page))


def gone(element):
    """True once element's page is replaced (the driver tells it in more than one way)."""
    try:
        element.is_enabled()
        return False
    except WebDriverException:
        return True


def post(form, cookie, origin):
    """A form sent by hand, as another site or a script would forge it; the status code."""
    request = urllib.request.Request(ELSEWHERE + "/action",
                                     data=urllib.parse.urlencode(form).encode(),
                                     headers={"Cookie": "clipwagon_session=" + cookie,
                                              "Origin": origin})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


phone = browser()
stranger = browser()
try:
    # Pairing: the address shows a button; the button signs the browser in.
    address = pairing_address()
    phone.get(address)
    click(phone, "Pair this browser")
    assert phone.current_url == ELSEWHERE + "/", phone.page_source
    assert "code=" not in phone.current_url
    cookie = phone.get_cookie("clipwagon_session")
    assert cookie and cookie["httpOnly"] and cookie["sameSite"] == "Strict", cookie
    print("secret:", cookie["value"].split(".", 1)[1])

    # Transcoding off and on, each seen in the engine.
    assert status()["transcodingEnabled"]
    click(phone, "Switch transcoding off")
    wait_until("transcoding off", lambda: not status()["transcodingEnabled"])
    click(phone, "Switch transcoding on")
    wait_until("transcoding on", lambda: status()["transcodingEnabled"])

    # A forged form changes nothing: no token, or the right token from another site.
    token = phone.find_element(By.NAME, "token").get_attribute("value")
    print("secret:", token)
    assert post({"do": "transcoding-off"}, cookie["value"], ELSEWHERE) == 403
    assert post({"do": "transcoding-off", "token": token}, cookie["value"],
                "http://evil.example") == 403
    time.sleep(0.5)  # anything wrongly handed on has had its chance
    assert status()["transcodingEnabled"]

    # Retrying the failed recording.
    failed = [entry["recording"] for entry in status()["failedRecordings"]]
    assert failed == [FAILED], failed
    phone.get(ELSEWHERE + "/")
    phone.save_screenshot(os.path.join(SHOTS, "web-status-phone.png"))
    click(phone, "Retry")
    wait_until("the retry", lambda: not status()["failedRecordings"])

    # A browser without a session: no actions, no paths, neither on the page nor in the JSON.
    for path in ("/", "/status.json"):
        stranger.get(ELSEWHERE + path)
        page = stranger.page_source
        assert "not paired" in page, page
        assert FAILED not in page and os.path.dirname(FAILED) not in page, page
        assert not stranger.find_elements(By.CSS_SELECTOR, "form[action='/action']")

    # A spent pairing address, and one that has expired, pair nothing.
    stranger.get(address)
    click(stranger, "Pair this browser")
    assert "used or expired" in stranger.page_source
    expiring = pairing_address(lifetime=1)
    made = time.time()
    stranger.get(expiring)
    wait_until("the code's expiry", lambda: time.time() > made + 1.1)
    click(stranger, "Pair this browser")
    assert "used or expired" in stranger.page_source
    assert stranger.get_cookie("clipwagon_session") is None
    stranger.get(ELSEWHERE + "/")
    assert "not paired" in stranger.page_source
    print("browser test passed")
finally:
    phone.quit()
    stranger.quit()
