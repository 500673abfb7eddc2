"""The stand-in front end's https server, on loopback with a certificate made for the run.

Serves the page at /app (and the frame page at /frame and the probe at /probe, with their scripts
and style sheet) for every host that the browser maps to it. The page's mode comes from <state>/config.json, served
at /stand-in-config (a new "generation" there makes the page reload); the page's reports,
POSTed to /stand-in-report, are printed on standard output and appended to
<state>/reports.jsonl. The first line of standard output is the port, once the server listens.
"""

import argparse
import html
import http.server
import json
import pathlib
import re
import ssl
import sys
import threading
import urllib.parse

PAGES = {"/app": "app.html", "/frame": "frame.html", "/probe": "probe.html"}
ASSET = re.compile(r"^/([a-z_]+\.(js|css))$")
TYPES = {"html": "text/html; charset=utf-8", "js": "text/javascript; charset=utf-8",
         "css": "text/css; charset=utf-8"}


def describe(report):
    """One line for the terminal."""
    kind = report.get("kind")
    if kind == "progress":
        hz = report.get("dominantHz")
        level = report.get("levelDb")
        refusals = [r["text"] for r in report.get("refusals", [])]
        return (f"second {report.get('second')}: {report.get('answered')} commands answered, "
                f"{report.get('eventsPerSecond')} events/s, "
                f"dominant {'%.1f Hz' % hz if hz else 'none'}, "
                f"level {'%.1f dBFS' % level if isinstance(level, (int, float)) else 'silent'}, "
                f"refusals: {'; '.join(refusals) if refusals else 'none'}")
    return f"{kind}: {json.dumps({k: v for k, v in report.items() if k != 'kind'})}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--files", required=True, help="the folder of app.html and its scripts")
    parser.add_argument("--state", required=True, help="the folder of config.json and reports")
    args = parser.parse_args()
    files = pathlib.Path(args.files)
    state = pathlib.Path(args.state)
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def send(self, status, content_type, body, extra_headers=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in extra_headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def config(self):
            try:
                return json.loads((state / "config.json").read_text(encoding="utf-8"))
            except FileNotFoundError:
                return {"mode": "manual", "generation": 0}

        def do_GET(self):
            path = self.path.split("?")[0]
            if path == "/stand-in-config":
                self.send(200, "application/json", json.dumps(self.config()).encode())
                return
            name = PAGES.get(path)
            if name is None and ASSET.match(path):
                name = ASSET.match(path).group(1)
            if name is None or not (files / name).is_file():
                self.send(404, "text/plain", b"not found")
                return
            headers = []
            body = (files / name).read_bytes()
            policy = self.config().get("csp")
            if path == "/app" and policy:
                headers.append(("Content-Security-Policy", policy))
            if path == "/probe":
                # A probe's own policies: served with it ("csp"), or in its <head> ("metaCsp").
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                for served in query.get("csp", []):
                    headers.append(("Content-Security-Policy", served))
                for meta in query.get("metaCsp", []):
                    tag = f'<meta http-equiv="Content-Security-Policy" content="{html.escape(meta)}">'
                    body = body.replace(b"<head>", b"<head>" + tag.encode(), 1)
            self.send(200, TYPES[name.rsplit(".", 1)[1]], body, headers)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if self.path != "/stand-in-report":
                self.send(404, "text/plain", b"not found")
                return
            try:
                report = json.loads(body)
            except ValueError:
                self.send(400, "text/plain", b"not JSON")
                return
            report["host"] = self.headers.get("Host", "")
            with lock:
                with open(state / "reports.jsonl", "a", encoding="utf-8") as log:
                    log.write(json.dumps(report) + "\n")
                print("page: " + describe(report), flush=True)
            self.send(204, "text/plain", b"")

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()  # until whoever started it ends it
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
