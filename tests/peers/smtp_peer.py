#!/usr/bin/python3
"""Loopback SMTP peer for the mail tests (python3-aiosmtpd).

Three servers on free ports of 127.0.0.1, each with AUTH PLAIN and LOGIN for
the user "qyr" with the password "secret" (test data, nothing else):
  plain     no TLS
  starttls  STARTTLS offered and required before anything else
  implicit  TLS from the start
The certificate is self-signed, made for this run (state key "cert").

A recipient whose address starts with "refused@" gets 550. Every message
received is stored as mail/N.eml (the bytes as sent) and mail/N.json: the
server kind, whether TLS was on, the envelope, and the message as python's
email package reads it: subject and address headers decoded, the text part,
and every attachment's decoded file name, size and SHA-256.

Usage: see peer_control.py (start / stop --state FILE).
"""
import asyncio
import email
import email.header
import email.policy
import hashlib
import json
import os
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_control  # noqa: E402

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword  # noqa: E402


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"qyr" and auth_data.password == b"secret"
    return AuthResult(success=ok, handled=False)


def summary(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    out = {h: str(msg.get(h, "")) for h in ("subject", "from", "to", "cc", "bcc", "reply-to", "message-id", "date")}
    out["text"] = ""
    out["attachments"] = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_content_disposition() == "attachment":
            data = part.get_payload(decode=True) or b""
            out["attachments"].append({"name": part.get_filename(), "size": len(data),
                                       "sha256": hashlib.sha256(data).hexdigest()})
        elif not out["text"]:
            out["text"] = part.get_content()
            out["content_type"] = part.get_content_type()
            out["charset"] = part.get_content_charset()
            out["cte"] = part.get("content-transfer-encoding", "")
    return out


class Handler:
    def __init__(self, folder, kind):
        self.folder = folder
        self.kind = kind

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused@"):
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        names = [n for n in os.listdir(self.folder) if n.endswith(".eml")]
        base = os.path.join(self.folder, str(len(names) + 1))
        raw = envelope.original_content or envelope.content
        tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
        info = {"server": self.kind, "tls": tls, "mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}
        info.update(summary(raw))
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        with open(base + ".json.tmp", "w") as f:
            json.dump(info, f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 Message accepted for delivery"


def serve(args, publish):
    cert, key = peer_control.make_certificate(args.folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    mail = os.path.join(args.folder, "mail")
    os.makedirs(mail)
    loop = asyncio.new_event_loop()

    def factory(kind, **kw):
        return lambda: SMTP(Handler(mail, kind), hostname="peer.test", authenticator=authenticator, **kw)

    async def start():
        servers = {
            "plain": await loop.create_server(factory("plain", auth_require_tls=False), "127.0.0.1", 0),
            "starttls": await loop.create_server(factory("starttls", tls_context=context, require_starttls=True),
                                                 "127.0.0.1", 0),
            "implicit": await loop.create_server(factory("implicit", auth_require_tls=False), "127.0.0.1", 0,
                                                 ssl=context),
        }
        publish({kind: s.sockets[0].getsockname()[1] for kind, s in servers.items()} |
                {"cert": cert, "mail": mail})

    loop.run_until_complete(start())
    return loop.run_forever


if __name__ == "__main__":
    sys.exit(peer_control.main("smtp", __file__, serve))
