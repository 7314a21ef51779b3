#!/usr/bin/env python3
"""A stand-in for the publisher's server, on 127.0.0.1 only, for the tests.

Serves a folder (--root) over FTP (pyftpdlib) and, with --http, over HTTP
with Range requests, on free ports. With --fixtures it first lays out the
root like the publisher's tree from the real .dbc files of the tests (and
with --systems, the package's table of systems, every folder it names).
Faults, by file name:
  --drop NAME:BYTES    the first transfer of NAME ends after BYTES bytes
  --stall NAME:BYTES   the first transfer of NAME stops sending after BYTES
                       bytes and hangs until the client gives up
  --reply NAME:CODE    the first RETR of NAME is answered with CODE (421,
                       425, 426, ...; after 421 the server closes the
                       connection, as a busy server does)
  --no-mlsd            the FTP server does not know MLSD (LIST is used)
  --dos                LIST answers in the MS-DOS form of Microsoft's server
Every command of every FTP session goes to --log, one per line:
  "<session> <COMMAND> <argument>", and each RETR once more as
  "<session> RETR-BEGIN <path> type=<a|i> rest=<offset>"; each HTTP request
  as "http GET <path> range=<Range header>". The ports are printed on standard output as
  "ftp <port>" and "http <port>" once the servers listen; the server ends
  when its standard input closes, so that it never outlives its test.
"""
import argparse
import http.server
import itertools
import logging
import os
import shutil
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

# Where each fixture goes in the tree, and under which names more copies of
# it go (for many files, and for the systems that have no fixture of their
# own).
LAYOUT = {
    "SIM/CID10/DORES": [("DOAC2019.dbc", "DOAC2019.dbc"), ("LTANSE16.dbc", "DOSE2019.dbc")],
    "SINASC/1996_/Dados/DNRES": [("DNAC2005.DBC", "DNAC2005.DBC")],
    "SINAN/DADOS/FINAIS": [("LEIVAC15.dbc", "LEIVAC15.dbc"), ("LEIVMA16.dbc", "LEIVMA16.dbc"),
                           ("LTANSE16.dbc", "LTANSE16.dbc"), ("LEIVMA16.dbc", "LEIVBR16.dbc")],
    "SIHSUS/200801_/Dados": [("LEIVMA16.dbc", "RDAC23%02d.dbc" % m) for m in range(1, 13)]
    + [("LTANSE16.dbc", "RDSP2301.dbc"), ("LTANSE16.dbc", "SPAC2301.dbc")],
    "SIASUS/200801_/Dados": [("LEIVMA16.dbc", "PAAC2301a.dbc"), ("LTANSE16.dbc", "PAAC2301b.dbc"),
                             ("LEIVAC15.dbc", "PAAC2302.dbc")],
    "CNES/200508_/Dados/ST": [("LTANSE16.dbc", "STAC2301.dbc")],
}
# Files of a given fault, made from a fixture: its table does not match the
# CRC-32 it stores.
DAMAGED = {"SIHSUS/200801_/Dados/RDRJ2301.dbc": "LEIVMA16.dbc"}
# A fixed time for every file (2023-02-01 12:00 UTC), so that listings do
# not depend on the day the tests run.
FIXED_TIME = 1675252800


def lay_out(fixtures, root, systems):
    # Every folder that the table of systems names, as on the publisher's
    # server, most of them empty here.
    if systems:
        with open(systems) as table:
            header = None
            for line in table:
                if line.startswith("#") or not line.strip():
                    continue
                fields = line.rstrip("\n").split(",")
                if header is None:
                    header = fields
                    continue
                row = dict(zip(header, fields))
                folder = row["folder"].replace("{type}", row["type"])
                os.makedirs(os.path.join(root, folder), exist_ok=True)
    for folder, files in LAYOUT.items():
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        for source, name in files:
            target = os.path.join(root, folder, name)
            shutil.copyfile(os.path.join(fixtures, source), target)
            os.utime(target, (FIXED_TIME, FIXED_TIME))
    # An error page saved under a .dbc name, as some mirrors serve one.
    page = os.path.join(root, "SINASC/PRELIM/DNRES/DNMG2023.dbc")
    os.makedirs(os.path.dirname(page), exist_ok=True)
    with open(page, "w") as out:
        out.write("<!DOCTYPE html>\n<html><body><h1>503 Service Unavailable</h1></body></html>\n")
    os.utime(page, (FIXED_TIME, FIXED_TIME))
    for path, source in DAMAGED.items():
        target = os.path.join(root, path)
        data = bytearray(open(os.path.join(fixtures, source), "rb").read())
        # The CRC-32 stored after the header (whose size is at bytes 8-9):
        # the table reads whole, but does not match it.
        header_size = data[8] | data[9] << 8
        data[header_size] ^= 0x01
        with open(target, "wb") as out:
            out.write(data)
        os.utime(target, (FIXED_TIME, FIXED_TIME))


class Faults:
    def __init__(self, drops, stalls, replies):
        self.lock = threading.Lock()
        self.drops = dict(drops)
        self.stalls = dict(stalls)
        self.replies = dict(replies)
        self.stop = threading.Event()

    def take(self, table, name):
        """The fault's byte count for the first transfer of `name`, then None."""
        with self.lock:
            return table.pop(name, None)


class FaultyFile:
    """A file whose reading ends early (a dropped connection) or hangs."""

    def __init__(self, file, drop, stall, stop):
        self.file, self.drop, self.stall, self.stop = file, drop, stall, stop
        self.sent = 0
        self.name = file.name
        self.closed = False

    def seek(self, *args):
        return self.file.seek(*args)

    def read(self, size=-1):
        limit = self.drop if self.drop is not None else self.stall
        if limit is not None and self.sent >= limit:
            if self.stall is not None:
                self.stop.wait(120)  # until the server ends
            return b""
        if limit is not None and size > limit - self.sent:
            size = limit - self.sent
        data = self.file.read(size)
        self.sent += len(data)
        return data

    def close(self):
        self.closed = True
        self.file.close()


def make_fs(faults, dos):
    class PublisherFS(AbstractedFS):
        def open(self, filename, mode):
            file = super().open(filename, mode)
            name = os.path.basename(filename)
            drop = faults.take(faults.drops, name)
            stall = faults.take(faults.stalls, name) if drop is None else None
            if drop is None and stall is None:
                return file
            return FaultyFile(file, drop, stall, faults.stop)

        def format_list(self, basedir, listing, ignore_err=True):
            if not dos:
                yield from super().format_list(basedir, listing, ignore_err)
                return
            for name in listing:
                try:
                    st = self.lstat(os.path.join(basedir, name))
                except OSError:
                    continue
                when = time.gmtime(st.st_mtime)
                hour = when.tm_hour % 12 or 12
                stamp = "%02d-%02d-%02d  %02d:%02d%s" % (
                    when.tm_mon, when.tm_mday, when.tm_year % 100, hour, when.tm_min,
                    "PM" if when.tm_hour >= 12 else "AM")
                what = "      <DIR>         " if os.path.isdir(os.path.join(basedir, name)) \
                    else "%20d" % st.st_size
                yield ("%s %s %s\r\n" % (stamp, what, name)).encode("utf8")

    return PublisherFS


def make_handler(log, faults, dos, mlsd):
    counter = itertools.count(1)
    lock = threading.Lock()

    class PublisherHandler(FTPHandler):
        def on_connect(self):
            self.session = next(counter)

        def pre_process_command(self, line, cmd, arg):
            with lock:
                log.write("%d %s %s\n" % (self.session, cmd, arg or ""))
                log.flush()
            return super().pre_process_command(line, cmd, arg)

        def ftp_RETR(self, file):
            with lock:
                log.write("%d RETR-BEGIN %s type=%s rest=%d\n" % (
                    self.session, file, self._current_type, self._restart_position))
                log.flush()
            reply = faults.take(faults.replies, os.path.basename(file))
            if reply is not None:
                self._restart_position = 0
                if reply == 421:
                    self.respond("421 Too many connections; try again later.")
                    self.close_when_done()
                else:
                    self.respond("%d Transfer failed; try again later." % reply)
                return None
            return super().ftp_RETR(file)

    PublisherHandler.abstracted_fs = make_fs(faults, dos)
    PublisherHandler.use_gmt_times = True
    PublisherHandler.banner = "publisher stand-in ready"
    PublisherHandler.passive_ports = None
    PublisherHandler.timeout = 60
    if not mlsd:
        PublisherHandler.proto_cmds = {
            k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}
    return PublisherHandler


def make_http_handler(root, faults, log):
    class RangeHandler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def log_message(self, format, *args):
            pass

        def do_GET(self):
            path = self.translate_path(self.path)
            if not os.path.isfile(path):
                self.send_error(404, "Not Found")
                return
            size = os.path.getsize(path)
            start = 0
            header = self.headers.get("Range")
            log.write("http GET %s range=%s\n" % (self.path, header or ""))
            log.flush()
            if header and header.startswith("bytes=") and header.endswith("-"):
                start = int(header[6:-1])
                if start >= size:
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % size)
                    self.end_headers()
                    return
                self.send_response(206)
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
            else:
                self.send_response(200)
            self.send_header("Content-Length", str(size - start))
            self.send_header("Last-Modified", self.date_time_string(os.path.getmtime(path)))
            self.end_headers()
            drop = faults.take(faults.drops, os.path.basename(path))
            with open(path, "rb") as file:
                file.seek(start)
                data = file.read()
            if drop is not None:
                self.wfile.write(data[:drop])
                self.wfile.flush()
                self.close_connection = True
                return
            self.wfile.write(data)

    return RangeHandler


def fault_list(values):
    result = []
    for value in values or []:
        name, count = value.rsplit(":", 1)
        result.append((name, int(count)))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--fixtures")
    parser.add_argument("--systems")
    parser.add_argument("--log", required=True)
    parser.add_argument("--drop", action="append")
    parser.add_argument("--stall", action="append")
    parser.add_argument("--reply", action="append")
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--dos", action="store_true")
    parser.add_argument("--http", action="store_true")
    options = parser.parse_args()
    if options.fixtures:
        lay_out(options.fixtures, options.root, options.systems)
    faults = Faults(fault_list(options.drop), fault_list(options.stall),
                    fault_list(options.reply))
    log = open(options.log, "a")
    logging.basicConfig(level=logging.WARNING)
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(options.root)
    handler = make_handler(log, faults, options.dos, not options.no_mlsd)
    handler.authorizer = authorizer
    ftp = ThreadedFTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=ftp.serve_forever, kwargs={"timeout": 0.2}, daemon=True).start()
    print("ftp %d" % ftp.socket.getsockname()[1], flush=True)
    if options.http:
        web = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                              make_http_handler(options.root, faults, log))
        web.daemon_threads = True
        threading.Thread(target=web.serve_forever, daemon=True).start()
        print("http %d" % web.server_address[1], flush=True)
    print("ready", flush=True)
    sys.stdin.read()  # until the test closes it, or ends
    faults.stop.set()
    os._exit(0)


if __name__ == "__main__":
    main()
