#!/usr/bin/env python3
"""Stand-in for the maker's web server, for tests only.

Serves the firmware catalog under /firmwareupdates/ and the firmware files
under /firmware/ over HTTP and HTTPS on a loopback address. Everything is made
at run time inside --workdir:

  ca.pem, ca.key            a test CA (never committed)
  server.pem, server.key    the server certificate for 127.0.0.1 / localhost
  www/firmware/...          real ZIP archives and plain files
  www/firmwareupdates/pd_firmware_releases.json
                            the catalog, with correct fileSize and MD5
  faults.json               optional per-path faults, re-read on every request
  requests.jsonl            one line per request (method, path, headers)

The release list comes from --releases (JSON, see README.md) or a small default.
When both servers listen, one line "READY {json}" goes to stdout. The server
exits when stdin reaches end of file (its launcher went away) or on SIGTERM.
"""

import argparse
import hashlib
import http.server
import ipaddress
import json
import os
import random
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile

CHUNK = 64 * 1024
PATTERN_PERIOD = 251
PATTERN = bytes(range(PATTERN_PERIOD)) * ((CHUNK // PATTERN_PERIOD) + 2)
STOP = threading.Event()


def pattern_chunk(offset, length):
    """Bytes of generated content: byte at offset i is i % 251."""
    start = offset % PATTERN_PERIOD
    return PATTERN[start:start + length]


def generated_md5(size, head=b""):
    digest = hashlib.md5()
    offset = 0
    while offset < size:
        n = min(CHUNK, size - offset)
        digest.update(marked_chunk(offset, n, head))
        offset += n
    return digest.hexdigest()


def marked_chunk(offset, length, head):
    """Pattern content with `head` written over its first bytes."""
    chunk = pattern_chunk(offset, length)
    if offset >= len(head):
        return chunk
    cover = head[offset:offset + length]
    return cover + chunk[len(cover):]


# Per-component series: one file per component (archive member f is component f+1).
COMPONENT_FILE_SERIES = ("SERIES_CORVID4", "SERIES_QUADHD")


def version_marker(release, component, override):
    """The line a simulated display reads its new version from, or b"".

    "ARBENIX-FW component=<n> version=<v>" for a component file, without
    component= for a package that holds every component. `override` is the
    file's or member's "marker" key: False for none, a text for another version.
    """
    if override is False:
        return b""
    version = override if isinstance(override, str) else \
        (release.get("changes") or {}).get("version") or release.get("version") or ""
    if not isinstance(version, str) or not version or any(c.isspace() for c in version):
        return b""
    text = "ARBENIX-FW "
    if component:
        text += "component=%d " % component
    return (text + "version=%s\n" % version).encode()


def with_marker(data, marker):
    """`data` with the marker over its first bytes; same size (no marker if it does not fit)."""
    if not marker or len(marker) > len(data):
        return data
    return marker + data[len(marker):]


def file_md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(CHUNK), b""):
            digest.update(block)
    return digest.hexdigest()


def atomic_write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


# ---------------------------------------------------------------- certificates

def run_openssl(args, cwd):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(workdir, host):
    if os.path.exists(os.path.join(workdir, "server.pem")):
        return
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run_openssl(["req", "-x509"] + ec + ["-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
                 "-subj", "/O=Arbenix tests/CN=Arbenix Test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"], workdir)
    run_openssl(["req"] + ec + ["-keyout", "server.key", "-out", "server.csr",
                 "-subj", "/O=Arbenix tests/CN=%s" % host], workdir)
    names = ["IP:127.0.0.1", "DNS:localhost"]
    if host not in ("127.0.0.1", "localhost"):
        names.append("IP:%s" % host)
    with open(os.path.join(workdir, "server.ext"), "w") as f:
        f.write("subjectAltName=%s\n" % ",".join(names))
        f.write("basicConstraints=critical,CA:FALSE\n")
        f.write("keyUsage=critical,digitalSignature,keyEncipherment\n")
        f.write("extendedKeyUsage=serverAuth\n")
    run_openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-out", "server.pem", "-days", "2",
                 "-extfile", "server.ext"], workdir)


# ---------------------------------------------------------------- content

DEFAULT_RELEASES = {
    "info": {
        "databaseVersion": 100,
        "options": 0,
        "latestAppBuildWindows": 260807,
        "latestAppVersionStringWindows": "1.3.0",
        "latestAppBuildMacOS": 260807,
        "latestAppVersionStringMacOS": "1.3.0",
    },
    "firmware": [
        {
            "version": "R2.10", "releaseDate": "2026-06-01", "seriesName": "SERIES_CORVID5",
            "updateViaHTTP": 1, "updateViaUSB": 3, "updateViaHTTPDurationSecs": 600,
            "numPACComponents": 4, "models": ["CV-5500", "CV-6500"],
            "changes": {"revision": "2.10", "version": "2.10", "changeList": "Faster start|Fixes"},
            "file": {"name": "CV5_R2.10.zip",
                     "members": [{"name": "CV5_R2.10.pac", "size": 200000},
                                 {"name": "readme.txt", "size": 2000}]},
        },
        {
            "version": "R1.40", "releaseDate": "2026-05-01", "seriesName": "SERIES_QUADHD",
            "updateViaHTTP": 1, "updateViaUSB": 2, "updateViaHTTPDurationSecs": 300,
            "models": ["QH-4200"],
            "changes": {"revision": "1.40", "version": "1.40", "changeList": "Stability"},
            "file": {"name": "QH_R1.40.bin", "size": 150000},
        },
    ],
}


def build_content(releases, workdir, base_urls):
    """Writes the firmware files and returns the catalog document (bytes)."""
    www = os.path.join(workdir, "www")
    firmware_dir = os.path.join(www, "firmware")
    os.makedirs(firmware_dir, exist_ok=True)
    os.makedirs(os.path.join(www, "firmwareupdates"), exist_ok=True)
    generated = {}
    scheme = releases.get("scheme", "https")
    catalog_firmware = []
    for index, release in enumerate(releases.get("firmware", [])):
        if not isinstance(release, dict):
            catalog_firmware.append(release)
            continue
        entry = dict(release)
        file_entry = entry.pop("file", None)
        if isinstance(file_entry, dict):
            name = file_entry["name"]
            if "/" in name or "\\" in name or name in ("", ".", ".."):
                raise SystemExit("bad file name in the release list: %r" % name)
            path = os.path.join(firmware_dir, name)
            rng = random.Random(file_entry.get("seed", index + 1))
            per_component = str(entry.get("seriesName", "")).upper() in COMPONENT_FILE_SERIES
            if "generated_size" in file_entry:
                size = int(file_entry["generated_size"])
                head = version_marker(entry, 1 if per_component else 0, file_entry.get("marker"))
                if len(head) > size:
                    head = b""
                generated[name] = {"size": size, "head": head.decode()}
                md5 = generated_md5(size, head) if file_entry.get("checksum", True) else ""
            elif "members" in file_entry:
                unpacked = []
                with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
                    for number, member in enumerate(file_entry["members"]):
                        if "text" in member:
                            data = member.get("text", "").encode()
                        else:
                            marker = version_marker(entry, number + 1 if per_component else 0,
                                                    member.get("marker", file_entry.get("marker")))
                            data = with_marker(rng.randbytes(int(member["size"])), marker)
                        archive.writestr(member["name"], data)
                        unpacked.append({"fileName": member["name"], "fileSize": len(data),
                                         "fileChecksum": hashlib.md5(data).hexdigest()})
                os.replace(path + ".part", path)
                entry.setdefault("unpackedFileInfo", unpacked)
                size = os.path.getsize(path)
                md5 = file_md5(path)
            else:
                marker = version_marker(entry, 1 if per_component else 0, file_entry.get("marker"))
                data = with_marker(rng.randbytes(int(file_entry.get("size", 1024))), marker)
                atomic_write(path, data)
                size = len(data)
                md5 = hashlib.md5(data).hexdigest()
            file_scheme = file_entry.get("scheme", scheme)
            entry.setdefault("downloadLoc", "%s/firmware/%s" % (base_urls[file_scheme],
                                                              urllib.parse.quote(name)))
            entry.setdefault("fileSize", size)
            entry.setdefault("fileChecksum", md5)
        catalog_firmware.append(entry)
    info = dict(releases.get("info", {}))
    info.setdefault("databaseVersion", 1)
    with open(os.path.join(workdir, "generated.json"), "w") as f:
        json.dump(generated, f)
    document = {"info": info, "firmware": catalog_firmware}
    return json.dumps(document, indent=2, ensure_ascii=False).encode("utf-8")


# ---------------------------------------------------------------- serving

class State:
    def __init__(self, workdir):
        self.workdir = workdir
        self.www = os.path.join(workdir, "www")
        self.lock = threading.Lock()
        self.fault_content = b""
        self.faults = {}
        self.fault_uses = {}

    def fault_for(self, path):
        """The fault configured for the path (or "*"), honouring "times"."""
        faults_path = os.path.join(self.workdir, "faults.json")
        with self.lock:
            try:
                with open(faults_path, "rb") as f:
                    content = f.read()
            except OSError:
                content = b""
            if content != self.fault_content:
                self.fault_content = content
                self.fault_uses = {}
                try:
                    self.faults = json.loads(content) if content else {}
                except ValueError:
                    self.faults = {}
            key = path if path in self.faults else ("*" if "*" in self.faults else None)
            if key is None:
                return None
            fault = self.faults[key]
            times = fault.get("times")
            if times is not None:
                used = self.fault_uses.get(key, 0)
                if used >= times:
                    return None
                self.fault_uses[key] = used + 1
            return fault

    def generated_file(self, name):
        """(size, head) of a generated firmware file, or None."""
        try:
            with open(os.path.join(self.workdir, "generated.json")) as f:
                found = json.load(f).get(name)
        except (OSError, ValueError):
            return None
        if found is None:
            return None
        return int(found["size"]), found.get("head", "").encode()

    def log_request(self, record):
        with self.lock:
            with open(os.path.join(self.workdir, "requests.jsonl"), "a") as f:
                f.write(json.dumps(record) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ArbenixTestCatalog/1.0"

    def log_message(self, fmt, *args):  # quiet; requests.jsonl keeps the trace
        pass

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(10)
            self.request.do_handshake()
            self.request.settimeout(None)
        super().setup()

    def do_HEAD(self):
        self.handle_get(head=True)

    def do_GET(self):
        self.handle_get(head=False)

    def handle_get(self, head):
        state = self.server.state
        path = urllib.parse.urlsplit(self.path).path
        state.log_request({"method": self.command, "path": path, "scheme": self.server.scheme,
                           "headers": {k: v for k, v in self.headers.items()}})
        fault = state.fault_for(path) or {}
        if fault.get("drop"):
            self.close_connection = True
            return
        if fault.get("silent"):
            STOP.wait()
            self.close_connection = True
            return
        if fault.get("delay_ms"):
            if STOP.wait(fault["delay_ms"] / 1000.0):
                return
        if "status" in fault:
            body = ("%d fault injected\n" % fault["status"]).encode()
            self.send_response(int(fault["status"]))
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head:
                self.wfile.write(body)
            return

        source = self.open_source(path)
        if source is None:
            body = b"not found\n"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head:
                self.wfile.write(body)
            return
        size, reader = source
        self.send_response(200)
        ctype = "application/json" if path.endswith(".json") else "application/octet-stream"
        self.send_header("Content-Type", ctype)
        if not fault.get("no_length"):
            self.send_header("Content-Length", str(size))
        else:
            self.close_connection = True
        self.end_headers()
        if head:
            self.close_source()
            return
        self.send_body(size, reader, fault)

    def close_source(self):
        f = getattr(self, "_open_file", None)
        if f:
            f.close()
            self._open_file = None

    def open_source(self, path):
        """(size, reader(offset, n)) for the path, or None."""
        state = self.server.state
        parts = [p for p in path.split("/") if p]
        if any(p in (".", "..") or "\\" in p for p in parts):
            return None
        if len(parts) == 3 and parts[0] == "generated":  # /generated/<size>/<name>
            try:
                size = int(parts[1])
            except ValueError:
                return None
            return size, pattern_chunk
        if len(parts) == 2 and parts[0] == "firmware":
            found = state.generated_file(urllib.parse.unquote(parts[1]))
            if found is not None:
                size, head = found
                return size, lambda offset, n: marked_chunk(offset, n, head)
        local = os.path.join(state.www, *[urllib.parse.unquote(p) for p in parts])
        if not os.path.realpath(local).startswith(os.path.realpath(state.www) + os.sep):
            return None
        if not os.path.isfile(local):
            return None
        f = open(local, "rb")
        self._open_file = f

        def read(offset, n):
            f.seek(offset)
            return f.read(n)
        return os.fstat(f.fileno()).st_size, read

    def send_body(self, size, reader, fault):
        limit = size
        if "truncate" in fault:
            limit = min(size, int(fault["truncate"]))
        stall_after = fault.get("stall_after")
        corrupt = fault.get("corrupt_offset")
        rate = fault.get("rate")  # bytes per second
        offset = 0
        started = time.monotonic()
        try:
            while offset < limit and not STOP.is_set():
                n = min(CHUNK, limit - offset)
                if rate:
                    n = min(n, max(1, int(rate) // 10))
                if stall_after is not None and offset + n > stall_after:
                    n = stall_after - offset
                    if n <= 0:
                        self.wfile.flush()
                        STOP.wait()
                        break
                chunk = reader(offset, n)
                if not chunk:
                    break
                if corrupt is not None and offset <= corrupt < offset + len(chunk):
                    b = bytearray(chunk)
                    b[corrupt - offset] ^= 0xFF
                    chunk = bytes(b)
                self.wfile.write(chunk)
                offset += len(chunk)
                if rate:
                    due = started + offset / float(rate)
                    delay = due - time.monotonic()
                    if delay > 0 and STOP.wait(delay):
                        break
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        finally:
            self.close_source()
        if limit < size:
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, state, scheme, context=None):
        self.state = state
        self.scheme = scheme
        self.context = context
        super().__init__(address, Handler)

    def get_request(self):
        sock, addr = super().get_request()
        if self.context is not None:
            # Handshake in the handler thread (on first read), not here, so a
            # client that never speaks TLS cannot block the accept loop.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        pass  # clients that hang up or refuse our certificate are expected in tests


def require_loopback(host):
    try:
        if not ipaddress.ip_address(host).is_loopback:
            raise ValueError
    except ValueError:
        raise SystemExit("catalog_server: refusing to bind %r: loopback addresses only" % host)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--https-port", type=int, default=0)
    parser.add_argument("--releases", help="release list (JSON); a small default without it")
    parser.add_argument("--no-stdin-watch", action="store_true",
                        help="keep running when stdin closes (stop with SIGTERM)")
    args = parser.parse_args()

    require_loopback(args.host)
    workdir = os.path.abspath(args.workdir)
    os.makedirs(workdir, exist_ok=True)
    make_certificates(workdir, args.host)

    state = State(workdir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(workdir, "server.pem"), os.path.join(workdir, "server.key"))
    http_server = Server((args.host, args.http_port), state, "http")
    https_server = Server((args.host, args.https_port), state, "https", context)
    host_text = "[%s]" % args.host if ":" in args.host else args.host
    base_urls = {
        "http": "http://%s:%d" % (host_text, http_server.server_address[1]),
        "https": "https://%s:%d" % (host_text, https_server.server_address[1]),
    }

    releases = DEFAULT_RELEASES
    if args.releases:
        with open(args.releases, encoding="utf-8") as f:
            releases = json.load(f)
    catalog = build_content(releases, workdir, base_urls)
    atomic_write(os.path.join(workdir, "www", "firmwareupdates", "pd_firmware_releases.json"), catalog)

    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
               for s in (http_server, https_server)]
    for t in threads:
        t.start()

    def stop(*_):
        STOP.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except (OSError, ValueError):
            pass
        STOP.set()
    if not args.no_stdin_watch:
        threading.Thread(target=watch_stdin, daemon=True).start()

    ready = {
        "http": base_urls["http"], "https": base_urls["https"],
        "http_port": http_server.server_address[1], "https_port": https_server.server_address[1],
        "ca_file": os.path.join(workdir, "ca.pem"), "workdir": workdir,
    }
    sys.stdout.write("READY %s\n" % json.dumps(ready))
    sys.stdout.flush()

    STOP.wait()
    for s in (http_server, https_server):
        s.shutdown()
        s.server_close()


if __name__ == "__main__":
    main()
