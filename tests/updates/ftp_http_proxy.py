#!/usr/bin/env python3
"""An HTTP proxy on 127.0.0.1 that fetches ftp:// URLs, for the update tests: the client sends
"GET ftp://user:password@host:port/name" and gets the file's bytes. Each URL asked for is
appended to LOG_FILE. The port the system picked goes to PORT_FILE."""
import http.server
import os
import sys
import urllib.request


def main():
    port_file, log_file = sys.argv[1], sys.argv[2]

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, format, *args):
            pass

        def do_GET(self):
            with open(log_file, "a") as log:
                log.write(self.path + "\n")
            if not self.path.startswith("ftp://"):
                self.send_error(400)
                return
            try:
                with urllib.request.urlopen(self.path, timeout=10) as answer:
                    data = answer.read()
            except Exception:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
