"""A loopback https stand-in for the hub's front end, for the web view tests.

Serves pages/<name>.html at /<name>, sets a persistent cookie, and logs every request as one
JSON line (path, user agent, cookie) to --log. Prints its port on standard output once ready.
"""

import argparse
import http.server
import json
import pathlib
import ssl
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--pages", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    pages = pathlib.Path(args.pages)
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
            name = self.path.split("?")[0].strip("/")
            page = pages / (name + ".html")
            if not name.isidentifier() or not page.is_file():
                self.send_error(404)
                return
            body = page.read_bytes()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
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
