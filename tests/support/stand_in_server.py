"""A loopback https stand-in for the hub's front end, for tests in a real browser.

Serves the files of --root: /<path> is <root>/<path>, or <root>/<path>.html when that file does
not exist, with its media type guessed from its name. Sets a persistent cookie, and logs every
request as one JSON line (host, path, user agent, cookie) to --log. Prints its port on standard
output once ready.
"""

import argparse
import http.server
import json
import mimetypes
import pathlib
import ssl
import threading
import urllib.parse


def find_file(root, request_path):
    relative = urllib.parse.unquote(urllib.parse.urlsplit(request_path).path).lstrip("/")
    for candidate in (root / relative, root / (relative + ".html")):
        resolved = candidate.resolve()
#Only files inside the root are served.
        if resolved.is_file() and resolved.is_relative_to(root):
            return resolved
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    root = pathlib.Path(args.root).resolve()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({
                    "host": self.headers.get("Host", ""),
                    "path": self.path,
                    "user_agent": self.headers.get("User-Agent", ""),
                    "cookie": self.headers.get("Cookie", ""),
                }) + "\n")
            file = find_file(root, self.path)
            if file is None:
                self.send_error(404)
                return
            body = file.read_bytes()
            media_type = mimetypes.guess_type(file.name)[0] or "application/octet-stream"
            if media_type.startswith("text/"):
                media_type += "; charset=utf-8"
            self.send_response(200)
            self.send_header("Content-Type", media_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("Set-Cookie", "visit=seen; Max-Age=86400; Path=/; Secure")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()  # until the test ends the process


if __name__ == "__main__":
    main()
