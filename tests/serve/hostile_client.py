"""Clients that misbehave on purpose, for the server's tests: each runs for a given time against
the server on 127.0.0.1 and prints what it saw.

  hostile_client.py pipeline PORT SECONDS       requests sent ahead, never reading an answer
  hostile_client.py headers PORT SECONDS        header lines without end, reconnecting
  hostile_client.py body PORT SECONDS METHOD    a body of 10^11 bytes, reconnecting
  hostile_client.py idle PORT SECONDS COUNT ADDRESSES   COUNT connections from that many source
                                                addresses (127.0.0.2 on), held open
  hostile_client.py slow PORT SECONDS COUNT PATH   COUNT connections from 127.0.0.2 asking
                                                for PATH many times and never reading, and
                                                COUNT that never send anything
  hostile_client.py trickle PORT SECONDS COUNT PATH   COUNT connections from 127.0.0.2 that
                                                ask for PATH once and read it a trickle at a
                                                time, as a phone on a poor line
"""

import collections
import errno
import resource
import socket
import sys
import time

HOST = "127.0.0.1"


def connect(port, source="127.0.0.1"):
    connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    connection.bind((source, 0))
    connection.connect((HOST, port))
    return connection


def status_of(connection):
    """The status of the answer the server sent, if any, read within a second."""
    connection.settimeout(1)
    try:
        head = connection.recv(4096)
    except OSError:
        return "none"
    parts = head.split(b" ")
    return parts[1].decode() if len(parts) > 1 and head.startswith(b"HTTP/") else "none"


def send_until_refused(connection, first, filler, deadline):
    """Sends first, then filler over and over until the server stops taking it or time is up.
    True when the server stopped taking it."""
    connection.settimeout(0.5)
    try:
        connection.sendall(first)
        while time.monotonic() < deadline:
            try:
                connection.send(filler)
            except socket.timeout:
                continue  # the server reads no more: wait for its answer or its close
    except OSError:
        return True
    return False


def flood(port, seconds, first, filler):
    statuses = collections.Counter()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        connection = connect(port)
        started = time.monotonic()
        if send_until_refused(connection, first, filler, deadline):
            statuses[status_of(connection)] += 1
        elif time.monotonic() - started > 1:
            statuses["still open"] += 1  # not when time ran out on a fresh connection
        connection.close()
    print(" ".join("%s:%d" % item for item in sorted(statuses.items())))


def pipeline(port, seconds):
    connection = connect(port)
    connection.setblocking(False)
    request = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    batch = request * 1000
    sent = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            sent += connection.send(batch)
        except BlockingIOError:
            time.sleep(0.01)
        except OSError:
            break
    print("sent %d requests" % (sent // len(request)))


def headers(port, seconds):
    first = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    flood(port, seconds, first, b"X-Filler: " + b"a" * 90 + b"\r\n")


def body(port, seconds, method):
    first = (method.encode() + b" /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n"
             b"Content-Length: 100000000000\r\n\r\n")
    flood(port, seconds, first, b"x" * 65536)


def idle(port, seconds, count, addresses):
    # The test may have lowered the limit for the server's process; this one needs its own.
    _, most = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (most, most))
    held = []
    for i in range(count):
        try:
            connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            connection.setblocking(False)
            connection.bind(("127.0.0.%d" % (2 + i % addresses), 0))
            connection.connect_ex((HOST, port))
            held.append(connection)
        except OSError as error:
            if error.errno != errno.EMFILE:
                raise
    time.sleep(seconds)
    print("held %d" % len(held))


def slow(port, seconds, count, path):
    readers = []
    for _ in range(count):
        connection = connect(port, "127.0.0.2")
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        # Asked for again and again: far more than the socket buffers hold.
        request = b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        connection.setblocking(False)
        try:
            connection.send(request * 200)
        except BlockingIOError:
            pass
        readers.append(connection)
    silent = [connect(port, "127.0.0.2") for _ in range(count)]
    time.sleep(seconds)
    print("held %d" % (len(readers) + len(silent)))


def trickle(port, seconds, count, path):
    readers = []
    for _ in range(count):
        connection = connect(port, "127.0.0.2")
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        connection.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        connection.settimeout(1)
        readers.append(connection)
    read = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for connection in readers:
            try:
                read += len(connection.recv(1024))
            except OSError:
                pass
        time.sleep(0.05)
    print("read %d" % read)


def main():
    mode, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    rest = sys.argv[4:]
    if mode == "pipeline":
        pipeline(port, seconds)
    elif mode == "headers":
        headers(port, seconds)
    elif mode == "body":
        body(port, seconds, rest[0])
    elif mode == "idle":
        idle(port, seconds, int(rest[0]), int(rest[1]))
    elif mode == "slow":
        slow(port, seconds, int(rest[0]), rest[1])
    elif mode == "trickle":
        trickle(port, seconds, int(rest[0]), rest[1])


main()
