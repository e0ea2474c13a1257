"""End-to-end tests of the local HTTPMail service: real sockets, curl and http.client."""
import datetime
import hashlib
import http.client
import os
import random
import re
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from httpmail_fixture import (ALICE, BINARY, BOB, GATEWAY, MSN_DATA, Service, prop, responses,
                              write_account)

LOGIN_BODY = (b'<D:propfind xmlns:D="DAV:" xmlns:h="http://schemas.microsoft.com/hotmail/" '
              b'xmlns:hm="urn:schemas:httpmail:"><D:prop><hm:inbox/><hm:sendmsg/>'
              b'<hm:deleteditems/><hm:msgfolderroot/></D:prop></D:propfind>')
BOB_ROOT = "/mail/bob%40msn.com/"
SUBMISSION = (b"MAIL FROM:<bob@msn.com>\r\nRCPT TO:<alice@hotmail.com>\r\n"
              b"RCPT TO:<<carol@example.org>>\r\n\r\nSubject: hi\r\n\r\n.leading dot\r\nbye")


def login(service, user=BOB, endpoint="/cgi-bin/hmdata"):
    status, _, body = service.request("PROPFIND", endpoint, user, {"Depth": "0"}, LOGIN_BODY)
    assert status == 207, status
    (_, props), = responses(body)
    return {name: props[prop("hm:" + name)]
            for name in ("inbox", "sendmsg", "deleteditems", "msgfolderroot")}


def listing(service, url, user=BOB):
    status, _, body = service.request("PROPFIND", url, user, {"Depth": "1,noroot"})
    assert status == 207, status
    return responses(body)


class Exchanges(unittest.TestCase):
    def test_login_through_the_proxy_with_digest(self):
        with Service() as s:
            status, body = s.curl("PROPFIND", GATEWAY, ALICE, "-H", "Depth: 0", body=LOGIN_BODY)
            self.assertEqual(207, status)
            (href, props), = responses(body)
            self.assertEqual(GATEWAY, href)
            root = "http://services.msn.com/mail/alice/"
            self.assertEqual({"inbox": root + "inbox/", "sendmsg": root + "sendmsg",
                              "deleteditems": root + "deleted/", "msgfolderroot": root},
                             {k: props[prop("hm:" + k)] for k in
                              ("inbox", "sendmsg", "deleteditems", "msgfolderroot")})
            # Clients look for the literal prefixed names.
            self.assertIn(b"<hm:inbox>http://", body)

    def test_folder_discovery_names_special_and_user_folders(self):
        with Service() as s:
            status, body = s.curl("PROPFIND", "http://services.msn.com/mail/alice/", ALICE,
                                  "-H", "Depth: 1,noroot")
            self.assertEqual(207, status)
            folders = {p[prop("D:displayname")]: (p[prop("hm:special")], p[prop("D:isfolder")])
                       for _, p in responses(body)}
            self.assertEqual({"Inbox": ("inbox", "1"), "Junk Mail": ("bulkmail", "1"),
                              "Sent Items": ("sentitems", "1"),
                              "Deleted Items": ("deleteditems", "1"),
                              "MSN Promotions": ("msnpromo", "1"), "Work": ("", "1"),
                              "Reçus": ("", "1")}, folders)
            self.assertIn("Reçus".encode("utf-8"), body)

    def test_listed_messages_download_with_their_listed_sizes(self):
        with Service() as s:
            status, body = s.curl("PROPFIND", "http://services.msn.com/mail/alice/inbox/", ALICE,
                                  "-H", "Depth: 1,noroot")
            self.assertEqual(207, status)
            texts = []
            for href, props in responses(body):
                status, text = s.curl("GET", href, ALICE)
                self.assertEqual(200, status)
                self.assertEqual(int(props[prop("D:getcontentlength")]), len(text))
                self.assertNotRegex(text, rb"[^\r]\n")
                texts.append(text)
            self.assertIn(b"\r\n.\r\nand", texts[1])
            self.assertIn(b"\r\n..\r\n.a line", texts[1])
            self.assertTrue(texts[2].endswith(b"right here"))
            self.assertTrue(texts[3].endswith(b">\r\n") and b"\r\n\r\n" not in texts[3])
            self.assertGreater(len(texts[5]), 200000)

    def test_basic_account_walks_from_login_to_move_directly(self):
        with Service() as s:
            urls = login(s)
            base = "http://127.0.0.1:%d" % s.port
            self.assertEqual(base + BOB_ROOT + "inbox/", urls["inbox"])
            inbox = listing(s, urls["inbox"])
            self.assertEqual(2, len(inbox))
            first = inbox[0][0]
            _, _, original = s.request("GET", first, BOB)
            status, headers, _ = s.request("MOVE", first, BOB, {
                "Destination": urls["deleteditems"] + first.rsplit("/", 1)[1],
                "Allow-rename": "t"})
            self.assertEqual(201, status)
            moved = headers["Location"]
            self.assertEqual([inbox[1][0]], [h for h, _ in listing(s, urls["inbox"])])
            self.assertIn(moved, [h for h, _ in listing(s, urls["deleteditems"])])
            self.assertEqual((200, original), s.request("GET", moved, BOB)[::2])
            self.assertEqual(404, s.request("GET", first, BOB)[0])
            self.assertIn("deleted/" + moved.rsplit("/", 1)[1], s.admin("mailbox/bob@msn.com"))

    def test_move_refusals(self):
        with Service() as s:
            message = listing(s, BOB_ROOT + "inbox/")[0][0]
            for headers, expected in [({}, 400),
                                      ({"Destination": BOB_ROOT + "nowhere/x"}, 409),
                                      ({"Destination": "/mail/alice/deleted/x"}, 403)]:
                self.assertEqual(expected, s.request("MOVE", message, BOB, headers)[0], headers)
            self.assertEqual(404, s.request("MOVE", BOB_ROOT + "inbox/none.eml", BOB, {
                "Destination": BOB_ROOT + "deleted/none.eml"})[0])

    def test_submission_is_kept_with_its_envelope(self):
        with tempfile.TemporaryDirectory() as state, \
                Service("--state-dir", state, "--copy-to-sent") as s:
            urls = login(s)
            status, _, _ = s.request("POST", urls["sendmsg"], BOB,
                                     {"Content-Type": "message/rfc821"}, SUBMISSION)
            self.assertEqual(200, status)
            self.assertEqual(SUBMISSION, s.admin("sent/1").encode())
            self.assertIn("1 bob@msn.com <bob@msn.com> alice@hotmail.com,<carol@example.org>",
                          s.admin("sent"))
            with open(os.path.join(state, "sent", "000001.eml"), "rb") as f:
                self.assertEqual(b"Subject: hi\r\n\r\n.leading dot\r\nbye", f.read())
            with open(os.path.join(state, "sent", "000001.envelope"), "rb") as f:
                self.assertEqual(SUBMISSION.split(b"\r\n\r\n")[0] + b"\r\n", f.read())
            self.assertEqual(1, len(listing(s, BOB_ROOT + "sent/")))
            with open(os.path.join(state, "journal.log")) as f:
                self.assertRegex(f.read(), r"post POST \S+sendmsg 200 bob@msn.com")

    def test_bad_submissions_are_refused_and_not_kept(self):
        cases = [("text/plain", SUBMISSION, 415),
                 ("message/rfc821", b"MAIL FROM:<a@b>\r\n\r\ntext", 400),
                 ("message/rfc821", b"MAIL FROM:<a@b>\r\nRCPT TO:<c@d>\r\n", 400),
                 ("message/rfc821", b"HELO x\r\n\r\ntext", 400)]
        with Service() as s:
            for content_type, body, expected in cases:
                status = s.request("POST", BOB_ROOT + "sendmsg", BOB,
                                   {"Content-Type": content_type}, body)[0]
                self.assertEqual(expected, status, body)
            self.assertEqual("", s.admin("sent"))


class Authentication(unittest.TestCase):
    def test_endpoints_challenge_with_the_schemes_of_their_accounts(self):
        with Service() as s:
            gateway = s.request("PROPFIND", "/svcs/hotmail/httpmail.asp")[1]
            msn = s.request("PROPFIND", "/cgi-bin/hmdata")[1]
            self.assertEqual(["Digest"], [c.split()[0] for c in gateway.get_all("WWW-Authenticate")])
            self.assertEqual(["Basic"], [c.split()[0] for c in msn.get_all("WWW-Authenticate")])
        with Service("--auth", "any") as s:
            both = s.request("PROPFIND", "/cgi-bin/hmdata")[1].get_all("WWW-Authenticate")
            self.assertEqual(["Basic", "Digest"], [c.split()[0] for c in both])

    def test_wrong_or_foreign_credentials_are_refused(self):
        with Service() as s:
            self.assertEqual(401, s.curl("PROPFIND", GATEWAY, ("alice", "wrong"))[0])
            self.assertEqual(401, s.request("PROPFIND", "/cgi-bin/hmdata", ("bob@msn.com", "x"))[0])
            # alice accepts Digest only.
            self.assertEqual(401, s.request("PROPFIND", "/cgi-bin/hmdata", ALICE)[0])
            self.assertEqual(403, s.request("PROPFIND", "/mail/alice/", BOB)[0])
            # Names compare in lower case.
            self.assertEqual(207, s.request("PROPFIND", "/cgi-bin/hmdata", ("BOB@MSN.COM", "builder"))[0])

    def test_proxy_credentials_are_asked_of_absolute_uri_requests(self):
        with Service("--proxy-auth", "proxy:secret") as s:
            status, headers, _ = s.request("PROPFIND", MSN_DATA, BOB)
            self.assertEqual(407, status)
            self.assertIn("Basic", headers["Proxy-Authenticate"])
            self.assertEqual(207, s.curl("PROPFIND", GATEWAY, ALICE, "--proxy-user", "proxy:secret")[0])
            self.assertEqual(207, s.request("PROPFIND", "/cgi-bin/hmdata", BOB)[0])


ALICE_INBOX = "/mail/alice/inbox/"


def challenge(headers):
    """The parameters of the Digest challenge in a 401's headers."""
    digest, = [c for c in headers.get_all("WWW-Authenticate") if c.startswith("Digest ")]
    return dict(re.findall(r'(\w+)="?([^",]*)"?', digest[7:]))


def digest(params, nc, method="PROPFIND", uri=ALICE_INBOX, user=ALICE, cnonce="0a4f113b"):
    """An Authorization value answering the challenge, computed here."""
    md5 = lambda text: hashlib.md5(text.encode()).hexdigest()  # noqa: E731
    ha1 = md5("%s:%s:%s" % (user[0], params["realm"], user[1]))
    ha2 = md5("%s:%s" % (method, uri))
    response = md5(":".join((ha1, params["nonce"], nc, cnonce, "auth", ha2)))
    return ('Digest username="%s", realm="%s", nonce="%s", uri="%s", qop=auth, nc=%s, '
            'cnonce="%s", response="%s", opaque="%s", algorithm=MD5'
            % (user[0], params["realm"], params["nonce"], uri, nc, cnonce, response,
               params["opaque"]))


class DigestNonces(unittest.TestCase):
    """A nonce serves later requests with higher nonce counts; an answer
    sent once is never taken again."""

    def first_challenge(self, s, url=ALICE_INBOX):
        status, headers, _ = s.request("PROPFIND", url, headers={"Depth": "1,noroot"})
        self.assertEqual(401, status)
        return challenge(headers)

    def answer(self, s, authorization, url=ALICE_INBOX):
        status, headers, _ = s.request("PROPFIND", url, headers={
            "Depth": "1,noroot", "Authorization": authorization})
        stale = status == 401 and challenge(headers).get("stale") == "true"
        return status, stale, headers

    def test_a_nonce_serves_later_requests_with_higher_counts(self):
        # Counts are hexadecimal, of any length up to 8 digits.
        counts = [("00000001", 207), ("02", 207), ("02", 401), ("01", 401), ("0a", 207),
                  ("0f", 207), ("10", 207), ("", 401), ("123456789", 401), ("zz", 401),
                  ("ffffffff", 207), ("ffffffff", 401)]
        with Service("--auth", "any") as s:
            params = self.first_challenge(s)
            for nc, expected in counts:
                status, stale, headers = self.answer(s, digest(params, nc))
                self.assertEqual((expected, False), (status, stale), nc)
                if status == 401:
                    self.assertNotEqual(params["nonce"], challenge(headers)["nonce"])
            # Counts are kept per account.
            bob = "/mail/bob%40msn.com/inbox/"
            self.assertEqual(207, self.answer(s, digest(params, "01", uri=bob, user=BOB), bob)[0])
            # A wrong password is no replay, and burns no count.
            self.assertEqual((401, False), self.answer(
                s, digest(params, "03", uri=bob, user=(BOB[0], "wrong")), bob)[:2])
            self.assertEqual(207, self.answer(s, digest(params, "03", uri=bob, user=BOB), bob)[0])
            # One challenge per refused answer, and one for the first request.
            self.assertEqual(8, len(re.findall(r" 401 ", s.admin("journal"))))

    def test_fresh_nonce_answers_any_second_use_stale(self):
        with Service("--fresh-nonce") as s:
            params = self.first_challenge(s)
            self.assertEqual((207, False), self.answer(s, digest(params, "01"))[:2])
            status, stale, headers = self.answer(s, digest(params, "02"))
            self.assertEqual((401, True), (status, stale))
            renewed = challenge(headers)
            self.assertNotEqual(params["nonce"], renewed["nonce"])
            self.assertEqual((207, False), self.answer(s, digest(renewed, "01"))[:2])

    def test_forgotten_nonces_are_stale_and_foreign_ones_refused(self):
        with Service() as s:
            params = self.first_challenge(s)
            self.assertEqual(207, self.answer(s, digest(params, "1"))[0])
            # A nonce that is not the service's own.
            forged = dict(params, nonce=params["nonce"][:-1] + "0")
            self.assertEqual((401, False), self.answer(s, digest(forged, "1"))[:2])
            # The service keeps the latest 4096 nonces.
            conn = s.connect()
            for _ in range(4096):
                self.assertEqual(401, s.request("PROPFIND", ALICE_INBOX, conn=conn)[0])
            conn.close()
            self.assertEqual((401, True), self.answer(s, digest(params, "2"))[:2])


class Timing(unittest.TestCase):
    """--latency stands in for a service across the internet; -v lets a
    benchmark count requests and challenges."""

    def test_latency_holds_every_answer_on_its_own_connection(self):
        with Service("--latency", "300") as s:
            for send in (lambda: s.request("PROPFIND", BOB_ROOT + "inbox/", BOB),
                         lambda: s.raw(b"GARBAGE\r\n\r\n")):
                started = time.monotonic()
                send()
                self.assertGreaterEqual(time.monotonic() - started, 0.29)
            started = time.monotonic()
            threads = [threading.Thread(target=s.request, args=("GET", BOB_ROOT + "inbox/" + m, BOB))
                       for m in ("msg000014.eml", "msg000015.eml", "none.eml", "none.eml")]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            # Four answers held one after the other would take 1.2 s.
            self.assertLess(time.monotonic() - started, 0.7)
            # Control pages are the test's own, not the service's.
            started = time.monotonic()
            s.admin("faults")
            self.assertLess(time.monotonic() - started, 0.29)

    def test_verbose_log_has_method_target_and_status_per_request(self):
        with Service("--max-body", "1024") as s:
            s.request("PROPFIND", BOB_ROOT + "inbox/")
            s.request("PROPFIND", BOB_ROOT + "inbox/", BOB)
            s.request("PUT", BOB_ROOT + "inbox/big.eml", BOB, body=b"x" * 2000)
            s.raw(b"GARBAGE\r\n\r\n")
            s.request("GET", GATEWAY, headers={"Authorization": "Digest nonce=x"})
            log = s.stderr()
            self.assertEqual([("PROPFIND", BOB_ROOT + "inbox/", "401"),
                              ("PROPFIND", BOB_ROOT + "inbox/", "207"),
                              ("PUT", BOB_ROOT + "inbox/big.eml", "413"),
                              ("-", "-", "400"),
                              ("GET", GATEWAY, "401")],
                             re.findall(r"^mirelink-httpmail: (\S+) (\S+) -> (\d+)", log,
                                        re.MULTILINE))
            self.assertIn(" -> 207 as bob@msn.com\n", log)


class Faults(unittest.TestCase):
    def statuses(self, rules, method, url, times, headers=None):
        with Service(*[a for r in rules for a in ("--fault", r)]) as s:
            return [s.request(method, url, BOB, headers)[0] for _ in range(times)]

    def test_status_faults_hit_the_chosen_requests(self):
        message = BOB_ROOT + "inbox/msg000015.eml"  # bob's second message
        cases = [(["login:503"], "PROPFIND", "/cgi-bin/hmdata", [503, 207, 207]),
                 (["get#2:503:2"], "GET", message, [200, 503, 503, 200]),
                 (["any:500:always"], "GET", message, [500, 500]),
                 (["list:404", "get:503"], "GET", message, [503, 200])]
        for rules, method, url, expected in cases:
            self.assertEqual(expected, self.statuses(rules, method, url, len(expected)), rules)

    def test_refresh_and_redirect_point_back_at_the_request(self):
        with Service("--fault", "list:refresh", "--fault", "move:redirect=307") as s:
            url = "http://services.msn.com" + BOB_ROOT + "inbox/"
            status, _, page = s.request("PROPFIND", url, BOB, {"Depth": "1,noroot"})
            self.assertEqual(200, status)
            self.assertRegex(page.decode(), r'(?i)HTTP-EQUIV="REFRESH"[^>]*URL="%s"' % re.escape(url))
            self.assertEqual(2, len(listing(s, url)))
            move = {"Destination": BOB_ROOT + "deleted/x.eml"}
            status, headers, _ = s.request("MOVE", url + "msg000014.eml", BOB, move)
            self.assertEqual((307, url + "msg000014.eml"), (status, headers["Location"]))
            self.assertEqual(201, s.request("MOVE", headers["Location"], BOB, move)[0])

    def test_dropped_connections(self):
        message = BOB_ROOT + "inbox/msg000015.eml"
        with Service("--fault", "get:drop", "--fault", "get#2:drop-mid-body",
                     "--fault", "move:drop-mid-body") as s:
            with self.assertRaises(http.client.RemoteDisconnected):
                s.request("GET", message, BOB)
            with self.assertRaises(http.client.IncompleteRead) as cut:
                s.request("GET", message, BOB)
            status, _, whole = s.request("GET", message, BOB)
            self.assertEqual(200, status)
            self.assertEqual(whole[:len(whole) // 2], cut.exception.partial)
            # The move is done even though its answer is cut off.
            with self.assertRaises(http.client.IncompleteRead):
                s.request("MOVE", message, BOB, {"Destination": BOB_ROOT + "deleted/"})
            self.assertIn("deleted/msg000015.eml", s.admin("mailbox/bob@msn.com"))

    def test_chunked_slow_and_closing_answers(self):
        with Service("--chunked=100", "--fault", "get:slow=800", "--fault", "any:close") as s:
            start = time.monotonic()
            status, headers, body = s.request("GET", BOB_ROOT + "inbox/msg000014.eml", BOB)
            self.assertGreaterEqual(time.monotonic() - start, 0.75)
            self.assertEqual((200, "chunked", "close"),
                             (status, headers["Transfer-Encoding"], headers["Connection"]))
            self.assertIn(b"Can you build it?", body)

    def test_faults_change_while_running(self):
        with Service() as s:
            self.assertEqual(200, s.request("PUT", "/_admin/faults", body=b"get:503\n")[0])
            self.assertEqual(400, s.request("PUT", "/_admin/faults", body=b"get:teapot\n")[0])
            self.assertEqual(503, s.request("GET", BOB_ROOT + "inbox/msg000014.eml", BOB)[0])
            self.assertIn("get:503 matched=1 applied=1", s.admin("faults"))

    def test_bad_rules_are_refused_at_start(self):
        for rule in ["get", "get:teapot", "nope:503", "get:503:0", "get#0:503", "get:slow",
                     "get:drop=5", "get:199", "get:redirect=200"]:
            result = subprocess.run([BINARY, "--port", "0", "--fault", rule],
                                    capture_output=True, timeout=10)
            self.assertEqual(2, result.returncode, rule)
            self.assertIn(b"--fault", result.stderr)


class HttpHandling(unittest.TestCase):
    GET = ("GET %sinbox/msg000014.eml HTTP/1.1\r\nHost: x\r\nAuthorization: Basic %s\r\n\r\n"
           % (BOB_ROOT, "Ym9iQG1zbi5jb206YnVpbGRlcg==")).encode()

    def test_keep_alive_pipelining_and_split_delivery(self):
        with Service() as s:
            answer = s.raw(self.GET * 3)
            self.assertEqual(3, answer.count(b"HTTP/1.1 200 OK"))
            with socket.create_connection(("127.0.0.1", s.port), timeout=10) as sock:
                rng = random.Random(7)
                data = self.GET
                while data:
                    cut = rng.randint(1, 9)
                    sock.sendall(data[:cut])
                    data = data[cut:]
                    time.sleep(0.002)
                self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 200 OK"))

    def test_chunked_and_expect_continue_request_bodies(self):
        with Service() as s:
            conn = s.connect()
            pieces = iter([SUBMISSION[:20], SUBMISSION[20:]])
            conn.request("POST", BOB_ROOT + "sendmsg", body=pieces, encode_chunked=True,
                         headers={"Content-Type": "message/rfc821",
                                  "Authorization": "Basic Ym9iQG1zbi5jb206YnVpbGRlcg=="})
            self.assertEqual(200, conn.getresponse().status)
            conn.close()
            with socket.create_connection(("127.0.0.1", s.port), timeout=10) as sock:
                sock.sendall(("POST %ssendmsg HTTP/1.1\r\nContent-Type: message/rfc821\r\n"
                              "Authorization: Basic Ym9iQG1zbi5jb206YnVpbGRlcg==\r\n"
                              "Expect: 100-continue\r\nContent-Length: %d\r\n\r\n"
                              % (BOB_ROOT, len(SUBMISSION))).encode())
                self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 100 Continue"))
                sock.sendall(SUBMISSION)
                self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 200 OK"))
            self.assertEqual(2, len(s.admin("sent").splitlines()))

    def test_bad_requests_get_an_error_and_the_service_lives_on(self):
        cases = [(b"GARBAGE\r\n\r\n", 400),
                 (b"GET / HTTP/2.0\r\n\r\n", 505),
                 (b"GET / HTTP/1.1\r\nX: " + b"a" * 70000 + b"\r\n\r\n", 431),
                 (b"GET / HTTP/1.1\r\n folded\r\n\r\n", 400),
                 (b"GET /%zz HTTP/1.1\r\n\r\n", 400),
                 (b"GET ftp://x/ HTTP/1.1\r\n\r\n", 400),
                 (b"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400),
                 (b"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400),
                 (b"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413),
                 (b"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501),
                 (b"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n\r\n", 400),
                 (b"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n", 400),
                 (b"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nab", 400),
                 (b"GET / HTTP/1.1\r\nExpect: magic\r\nContent-Length: 1\r\n\r\nx", 417),
                 (b"\x00\xff\xfe\r\n\r\n", 400)]
        with Service("--max-body", "100000") as s:
            for data, expected in cases:
                answer = s.raw(data)
                self.assertTrue(answer.startswith(b"HTTP/1.1 %d " % expected), (data[:60], answer[:60]))
            # A head cut short by the client's close is no request.
            self.assertEqual(b"", s.raw(b"GET / HTTP/1.1\r\nHost:"))
            self.assertEqual(404, s.request("GET", "/nothing")[0])
            self.assertIn("inbox/", s.admin("mailbox/bob@msn.com"))


class MailFolders(unittest.TestCase):
    def test_exported_samples_load_and_moves_reach_the_disk(self):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run([BINARY, "--export-samples", root], check=True, timeout=10)
            # --auth any lets the Digest account be reached with Basic too.
            with Service("--mail-dir", root, "--write-back", "--auth", "any") as s:
                inbox = listing(s, "/mail/alice/inbox/", ALICE)
                self.assertEqual(6, len(inbox))
                self.assertEqual(["Reçus", "Work"], [p[prop("D:displayname")] for _, p in
                                                     listing(s, "/mail/alice/", ALICE)[5:]])
                status = s.request("MOVE", inbox[0][0], ALICE,
                                   {"Destination": "/mail/alice/deleted/x.eml"})[0]
                self.assertEqual(201, status)
            self.assertEqual(["002.eml", "003.eml", "004.eml", "005.eml", "006.eml"],
                             sorted(os.listdir(os.path.join(root, "alice", "inbox"))))
            # The name was taken there: the moved file gets a suffix.
            self.assertEqual(["001-2.eml", "001.eml"],
                             sorted(os.listdir(os.path.join(root, "alice", "deleted"))))

    def test_hand_written_folder(self):
        with tempfile.TemporaryDirectory() as root:
            carol = os.path.join(root, "Carol")
            os.makedirs(os.path.join(carol, "inbox"))
            os.makedirs(os.path.join(root, "broken"))
            with open(os.path.join(carol, "account"), "w") as f:
                f.write("# carol's account\npassword = pw\nauth = basic\n")
            with open(os.path.join(root, "broken", "account"), "w") as f:
                f.write("colour = blue\n")
            with open(os.path.join(carol, "inbox", "a.eml"), "wb") as f:
                f.write(b"Subject: lf\n\nline\n")
            with Service("--mail-dir", root) as s:
                (href, _), = listing(s, "/mail/carol/inbox/", ("carol", "pw"))
                self.assertEqual(b"Subject: lf\r\n\r\nline\r\n", s.request("GET", href, ("carol", "pw"))[2])
                self.assertIn("broken", s.stderr())
            os.remove(os.path.join(carol, "account"))
            result = subprocess.run([BINARY, "--mail-dir", root], capture_output=True, timeout=10)
            self.assertEqual(2, result.returncode)


DAN = ("dan", "pw")
DAN_ROOT = "/mail/dan/"
FIRST = (b"Subject: first\r\n  folded\r\nFrom: Ann <ann@example.org>\r\nTo: dan@example.org\r\n"
         b"Date: Tue, 1 Jul 2003 10:52:37 +0200\r\n\r\nbody\r\n")
SECOND = b"From: bob@example.org\r\nSubject: no To, no Date\r\n\r\nFrom: not a header\r\n"


def dan_account(root):
    write_account(root, "dan", "pw", {"inbox": {"1.eml": FIRST, "2.eml": SECOND},
                                      "deleted": {}, "junk": {}, "folders/Work": {}})


def propfind(service, url, body=b"", user=DAN):
    status, _, answer = service.request("PROPFIND", url, user, {"Depth": "1,noroot"}, body)
    assert status == 207, status
    return responses(answer)


def read_states(service, folder="inbox/"):
    return [p[prop("hm:read")] for _, p in propfind(service, DAN_ROOT + folder)]


class MessageState(unittest.TestCase):
    """What an IMAP gateway needs beyond POP3: read state, header fields in
    listings, moves between any folders, copies and deletions."""

    def test_listings_carry_the_header_fields_asked_for(self):
        mailheader = 'xmlns:m="urn:schemas:mailheader:"'
        cases = [
            (b"", {"subject", "from", "to", "date"}),
            (b'<D:propfind xmlns:D="DAV:"><D:allprop/></D:propfind>',
             {"subject", "from", "to", "date"}),
            (('<D:propfind xmlns:D="DAV:" %s><D:prop><m:subject/><m:date/>'
              '<D:getcontentlength/></D:prop></D:propfind>' % mailheader).encode(),
             {"subject", "date"}),
            # The client's own prefix for the namespace.
            (b'<propfind xmlns="DAV:" xmlns:h="urn:schemas:mailheader:"><prop><h:from/>'
             b'</prop></propfind>', {"from"}),
            (b'<D:propfind xmlns:D="DAV:"><D:prop><D:getcontentlength/></D:prop></D:propfind>',
             set()),
        ]
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            with Service("--mail-dir", root) as s:
                for body, names in cases:
                    first, second = [p for _, p in propfind(s, DAN_ROOT + "inbox/", body)]
                    self.assertEqual(names, {k.split("}")[1] for k in first
                                             if k.startswith("{urn:schemas:mailheader:")}, body)
                    self.assertEqual(names & {"subject", "from"},
                                     {k.split("}")[1] for k in second
                                      if k.startswith("{urn:schemas:mailheader:")}, body)
                (_, first), (_, second) = propfind(s, DAN_ROOT + "inbox/")
                self.assertEqual("first  folded", first[prop("m:subject")])
                self.assertEqual("Ann <ann@example.org>", first[prop("m:from")])
                self.assertEqual("Tue, 1 Jul 2003 10:52:37 +0200", first[prop("m:date")])
                self.assertEqual("no To, no Date", second[prop("m:subject")])
            # A service that does not list them.
            with Service("--mail-dir", root, "--no-header-properties") as s:
                for body, _ in cases:
                    for _, p in propfind(s, DAN_ROOT + "inbox/", body):
                        self.assertFalse([k for k in p if "mailheader" in k], body)

    def test_read_state_follows_get_and_proppatch(self):
        def update(inner, prefix="hm", uri="urn:schemas:httpmail:"):
            return ('<D:propertyupdate xmlns:D="DAV:" xmlns:%s="%s">%s</D:propertyupdate>'
                    % (prefix, uri, inner)).encode()
        cases = [
            (update("<D:set><D:prop><hm:read>1</hm:read></D:prop></D:set>"), 207, "1"),
            (update("<D:set><D:prop><hm:read>0</hm:read></D:prop></D:set>"), 207, "0"),
            (update("<D:set><D:prop><x:read> 1 </x:read></D:prop></D:set>", "x"), 207, "1"),
            (update("<D:remove><D:prop><hm:read/></D:prop></D:remove>"), 207, "0"),
            (update("<D:set><D:prop><hm:read>1</hm:read></D:prop></D:set>"), 207, "1"),
            # Removing the property means unread, whatever value it names.
            (update("<D:remove><D:prop><hm:read>1</hm:read></D:prop></D:remove>"), 207, "0"),
            (update("<D:set><D:prop><hm:read>yes</hm:read></D:prop></D:set>"), 400, "0"),
            (update("<D:set><D:prop><hm:subject>x</hm:subject></D:prop></D:set>"), 400, "0"),
            (update("<D:set><D:prop><hm:read>1</hm:read></D:prop></D:set>", "hm", "other:"),
             400, "0"),
        ]
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            with Service("--mail-dir", root) as s:
                first = propfind(s, DAN_ROOT + "inbox/")[0][0]
                for body, status, state in cases:
                    self.assertEqual(status, s.request("PROPPATCH", first, DAN, body=body)[0], body)
                    self.assertEqual([state, "0"], read_states(s), body)
                folders = {p[prop("D:displayname")]: p[prop("hm:unreadcount")]
                           for _, p in propfind(s, DAN_ROOT)}
                self.assertEqual("2", folders["Inbox"])
                s.request("GET", first, DAN)
                self.assertEqual(["1", "0"], read_states(s))
                self.assertEqual(404, s.request("PROPPATCH", DAN_ROOT + "inbox/none.eml", DAN,
                                                body=cases[0][0])[0])

    def test_moves_between_any_folders_keep_the_read_state(self):
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            with Service("--mail-dir", root) as s:
                message = propfind(s, DAN_ROOT + "inbox/")[0][0]
                s.request("GET", message, DAN)
                for folder in ("folders/Work/", "deleted/", "junk/", "inbox/"):
                    status, headers, _ = s.request("MOVE", message, DAN, {
                        "Destination": DAN_ROOT + folder + "moved.eml"})
                    self.assertEqual(201, status, folder)
                    message = headers["Location"]
                    self.assertIn(DAN_ROOT + folder + "moved.eml", message)
                    self.assertEqual(["1"], read_states(s, folder)[-1:])
                self.assertEqual(2, len(propfind(s, DAN_ROOT + "inbox/")))

    def test_copy_and_delete_only_with_their_switch(self):
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            with Service("--mail-dir", root) as s:
                first = propfind(s, DAN_ROOT + "inbox/")[0][0]
                for method in ("COPY", "DELETE"):
                    status, headers, _ = s.request(method, first, DAN, {
                        "Destination": DAN_ROOT + "junk/x.eml"})
                    self.assertEqual(405, status)
                    self.assertNotIn(method, headers["Allow"])
                self.assertEqual(2, len(propfind(s, DAN_ROOT + "inbox/")))
            with Service("--mail-dir", root, "--write-back", "--copy-and-delete") as s:
                first = propfind(s, DAN_ROOT + "inbox/")[0][0]
                self.assertIn("DELETE", s.request("POST", first, DAN)[1]["Allow"])
                status, headers, _ = s.request("COPY", first, DAN, {
                    "Destination": DAN_ROOT + "folders/Work/copy.eml"})
                self.assertEqual(201, status)
                copy = headers["Location"]
                self.assertEqual(s.request("GET", first, DAN)[2], s.request("GET", copy, DAN)[2])
                # A taken id: refused, or a fresh one with Allow-rename.
                taken = {"Destination": DAN_ROOT + "inbox/" + first.rsplit("/", 1)[1]}
                self.assertEqual(412, s.request("COPY", first, DAN, taken)[0])
                status, headers, _ = s.request("COPY", first, DAN, dict(taken, **{"Allow-rename": "t"}))
                self.assertEqual(201, status)
                self.assertNotEqual(first, headers["Location"])
                self.assertEqual(3, len(propfind(s, DAN_ROOT + "inbox/")))
                self.assertEqual((204, b""), s.request("DELETE", copy, DAN)[::2])
                self.assertEqual(404, s.request("DELETE", copy, DAN)[0])
                self.assertEqual(404, s.request("COPY", copy, DAN, taken)[0])
                self.assertEqual([], propfind(s, DAN_ROOT + "folders/Work/"))
                self.assertEqual(204, s.request("DELETE", first, DAN)[0])
            # Written back: the copy in the inbox stays, the deleted file is gone.
            self.assertEqual(2, len(os.listdir(os.path.join(root, "dan", "inbox"))))
            self.assertNotIn("1.eml", os.listdir(os.path.join(root, "dan", "inbox")))
            self.assertEqual([], os.listdir(os.path.join(root, "dan", "folders", "Work")))


HM_DATE = (b'<D:propfind xmlns:D="DAV:" xmlns:hm="urn:schemas:httpmail:"><D:prop>'
           b'<D:getcontentlength/><hm:date/></D:prop></D:propfind>')


def iso(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%SZ")


def arrivals(service, url, user=DAN):
    return [p[prop("hm:date")] for _, p in propfind(service, url, HM_DATE, user)]


class ArrivalDates(unittest.TestCase):
    """hm:date: when each message reached the service, as the IMAP gateway's
    listing asks for it."""

    def test_listings_carry_the_arrival_when_asked_for_it(self):
        cases = [(b"", True),
                 (b'<D:propfind xmlns:D="DAV:"><D:allprop/></D:propfind>', True),
                 (HM_DATE, True),
                 # What the IMAP gateway asks for.
                 (b'<?xml version="1.0"?><D:propfind xmlns:D="DAV:" '
                  b'xmlns:hm="urn:schemas:httpmail:" xmlns:m="urn:schemas:mailheader:"><D:prop>'
                  b'<D:isfolder/><D:getcontentlength/><hm:read/><hm:date/><m:subject/><m:from/>'
                  b'<m:to/><m:date/></D:prop></D:propfind>', True),
                 # The client's own prefix for the namespace.
                 (b'<D:propfind xmlns:D="DAV:" xmlns:x="urn:schemas:httpmail:"><D:prop><x:date/>'
                  b'</D:prop></D:propfind>', True),
                 # The Date header field is another property.
                 (b'<D:propfind xmlns:D="DAV:" xmlns:m="urn:schemas:mailheader:"><D:prop><m:date/>'
                  b'</D:prop></D:propfind>', False),
                 (b'<D:propfind xmlns:D="DAV:"><D:prop><D:getcontentlength/></D:prop></D:propfind>',
                  False)]
        with Service("--auth", "any") as s:
            for body, dated in cases:
                listed = [p for _, p in propfind(s, BOB_ROOT + "inbox/", body, BOB)]
                self.assertEqual(["2003-03-03T09:31:00Z", "2003-03-04T09:31:00Z"] if dated else [],
                                 [p[prop("hm:date")] for p in listed if prop("hm:date") in p], body)
            # Every sample has a time of its own.
            folders = [href for href, _ in propfind(s, "/mail/alice/", user=ALICE)]
            dates = [d for f in folders for d in arrivals(s, f, ALICE)]
            self.assertEqual(13, len(dates))
            self.assertEqual(13, len(set(dates)))

    def test_loaded_files_arrive_at_their_modification_time_and_keep_it(self):
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            os.utime(os.path.join(root, "dan", "inbox", "1.eml"), (0, 1620284889))
            subprocess.run([BINARY, "--export-samples", root], check=True, timeout=10)
            options = ("--mail-dir", root, "--write-back", "--copy-and-delete", "--auth", "any")
            with Service(*options) as s:
                self.assertEqual("2003-03-03T09:01:00Z", arrivals(s, "/mail/alice/inbox/", ALICE)[0])
                first = propfind(s, DAN_ROOT + "inbox/")[0][0]
                self.assertEqual("2021-05-06T07:08:09Z", arrivals(s, DAN_ROOT + "inbox/")[0])
                self.assertEqual(201, s.request("COPY", first, DAN, {
                    "Destination": DAN_ROOT + "folders/Work/copy.eml"})[0])
                self.assertEqual(201, s.request("MOVE", first, DAN, {
                    "Destination": DAN_ROOT + "junk/moved.eml"})[0])
                for folder in ("folders/Work/", "junk/"):
                    self.assertEqual(["2021-05-06T07:08:09Z"], arrivals(s, DAN_ROOT + folder))
            # Written back, the copy and the moved file keep the time when loaded again.
            with Service(*options) as s:
                for folder in ("folders/Work/", "junk/"):
                    self.assertEqual(["2021-05-06T07:08:09Z"], arrivals(s, DAN_ROOT + folder))

    def test_generated_and_submitted_messages_arrive_now(self):
        before = iso(time.time() - 1)
        with Service("--fill", "3", "--copy-to-sent") as s:
            status = s.request("POST", BOB_ROOT + "sendmsg", BOB,
                               {"Content-Type": "message/rfc821"}, SUBMISSION)[0]
            self.assertEqual(200, status)
            status = s.request("POST", BOB_ROOT + "sendmsg", BOB,
                               {"Content-Type": "message/rfc821"}, SUBMISSION)[0]
            after = iso(time.time() + 1)
            generated = arrivals(s, BOB_ROOT + "inbox/", BOB)[2:]
            sent = arrivals(s, BOB_ROOT + "sent/", BOB)
            self.assertEqual((3, 2), (len(generated), len(sent)))
            for date in generated + sent:
                self.assertTrue(before <= date <= after, (before, date, after))


NEW_MESSAGE = ("From: Dan <dan@example.org>\r\nTo: ann@example.org\r\nSubject: Grüße\r\n"
               "Content-Type: text/plain; charset=UTF-8\r\n\r\n.\r\n..two dots\r\n"
               "no line break at the end").encode()


def mailbox_lines(service, account="dan"):
    return sorted(service.admin("mailbox/" + account).splitlines())


class NewMessages(unittest.TestCase):
    """PUT: how a mail client's APPEND reaches the service."""

    def test_put_message_is_listed_served_and_written_back(self):
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            before = iso(time.time() - 1)
            with Service("--mail-dir", root, "--write-back") as s:
                url = "http://127.0.0.1:%d%sfolders/Work/new-1.eml" % (s.port, DAN_ROOT)
                status, headers, _ = s.request("PUT", DAN_ROOT + "folders/Work/new-1.eml", DAN,
                                               {"Content-Type": "message/rfc822"}, NEW_MESSAGE)
                self.assertEqual((201, url), (status, headers["Location"]))
                (href, props), = propfind(s, DAN_ROOT + "folders/Work/", HM_DATE)
                self.assertEqual(url, href)
                self.assertEqual(str(len(NEW_MESSAGE)), props[prop("D:getcontentlength")])
                self.assertEqual("0", props[prop("hm:read")])
                self.assertTrue(before <= props[prop("hm:date")] <= iso(time.time() + 1))
                self.assertEqual(NEW_MESSAGE, s.request("GET", href, DAN)[2])
                # An id from a URL never leads its file out of the folder.
                self.assertEqual(201, s.request("PUT", DAN_ROOT + "folders/Work/..%2F..%2Fx",
                                                DAN, body=b"Subject: x\r\n\r\n")[0])
            work = os.path.join(root, "dan", "folders", "Work")
            self.assertEqual(2, len(os.listdir(work)))
            self.assertEqual(["account", "deleted", "folders", "inbox", "junk"],
                             sorted(os.listdir(os.path.join(root, "dan"))))
            with open(os.path.join(work, "new-1.eml"), "rb") as f:
                self.assertEqual(NEW_MESSAGE, f.read())
            # Loaded again, the message is there with the time it came (the
            # folder also holds the second PUT's message, maybe a second later).
            with Service("--mail-dir", root) as s:
                dates = [p[prop("hm:date")]
                         for href, p in propfind(s, DAN_ROOT + "folders/Work/", HM_DATE)
                         if s.request("GET", href, DAN)[2] == NEW_MESSAGE]
                self.assertEqual([props[prop("hm:date")]], dates)

    def test_put_with_digest_through_the_proxy(self):
        with Service() as s:
            url = "http://services.msn.com/mail/alice/inbox/appended.eml"
            status, _ = s.curl("PUT", url, ALICE, "-H", "Content-Type: message/rfc822",
                               body=NEW_MESSAGE)
            self.assertEqual(201, status)
            self.assertEqual((200, NEW_MESSAGE), s.curl("GET", url, ALICE))

    def test_refused_puts_store_nothing(self):
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            with Service("--mail-dir", root, "--max-body", "2000") as s:
                first = propfind(s, DAN_ROOT + "inbox/")[0][0].rsplit("/", 1)[1]
                before = mailbox_lines(s)
                cases = [(DAN_ROOT + "nowhere/x.eml", NEW_MESSAGE, 409),
                         (DAN_ROOT + "folders/Missing/x.eml", NEW_MESSAGE, 409),
                         (DAN_ROOT + "folders/Missing", NEW_MESSAGE, 409),
                         (DAN_ROOT + "inbox/" + first, NEW_MESSAGE, 412),
                         # Ids are unique within the account.
                         (DAN_ROOT + "junk/" + first, NEW_MESSAGE, 412),
                         (DAN_ROOT + "inbox/", NEW_MESSAGE, 405),
                         (DAN_ROOT + "sendmsg", NEW_MESSAGE, 405),
                         ("/mail/alice/inbox/x.eml", NEW_MESSAGE, 403),
                         (DAN_ROOT + "inbox/big.eml", b"x" * 2001, 413)]
                for url, body, expected in cases:
                    self.assertEqual(expected, s.request("PUT", url, DAN, body=body)[0], url)
                self.assertEqual(before, mailbox_lines(s))
                self.assertEqual(FIRST, s.request("GET", DAN_ROOT + "inbox/" + first, DAN)[2])

    def test_without_put_every_put_is_405(self):
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            with Service("--mail-dir", root, "--no-put") as s:
                before = mailbox_lines(s)
                for url in (DAN_ROOT + "inbox/new.eml", DAN_ROOT + "nowhere/new.eml"):
                    status, headers, _ = s.request("PUT", url, DAN, body=NEW_MESSAGE)
                    self.assertEqual(405, status, url)
                    self.assertNotIn("PUT", headers["Allow"])
                self.assertEqual(before, mailbox_lines(s))


def folder_names(service, user=DAN, root=DAN_ROOT):
    """{display name: (href, hm:special, D:isfolder)} of the folder root."""
    return {p[prop("D:displayname")]: (href, p[prop("hm:special")], p[prop("D:isfolder")])
            for href, p in propfind(service, root, user=user)}


def dan_with_two_folders(root):
    write_account(root, "dan", "pw", {"inbox": {"1.eml": FIRST}, "junk": {},
                                      "folders/Work": {"w.eml": SECOND}, "folders/Other": {}})


class FolderChanges(unittest.TestCase):
    """MKCOL, MOVE and DELETE of user folders: how a mail client's CREATE,
    RENAME and DELETE of mailboxes reach the service."""

    def test_folder_is_made_filled_renamed_and_deleted(self):
        with tempfile.TemporaryDirectory() as root:
            dan_account(root)
            folders = os.path.join(root, "dan", "folders")
            with Service("--mail-dir", root, "--write-back") as s:
                base = "http://127.0.0.1:%d%s" % (s.port, DAN_ROOT)
                status, headers, _ = s.request("MKCOL", DAN_ROOT + "folders/Re%C3%A7us%202/", DAN)
                self.assertEqual((201, base + "folders/Re%C3%A7us%202/"),
                                 (status, headers["Location"]))
                self.assertEqual((base + "folders/Re%C3%A7us%202/", "", "1"),
                                 folder_names(s)["Reçus 2"])
                self.assertEqual([], propfind(s, DAN_ROOT + "folders/Re%C3%A7us%202/"))
                self.assertEqual(201, s.request("PUT", DAN_ROOT + "folders/Re%C3%A7us%202/new.eml",
                                                DAN, body=NEW_MESSAGE)[0])
                message = propfind(s, DAN_ROOT + "inbox/")[0][0]
                self.assertEqual(201, s.request("MOVE", message, DAN, {
                    "Destination": DAN_ROOT + "folders/Re%C3%A7us%202/old.eml"})[0])
                self.assertEqual(["Re\u00e7us 2", "Work"], sorted(os.listdir(folders)))

                status, headers, _ = s.request("MOVE", DAN_ROOT + "folders/Re%C3%A7us%202/", DAN,
                                               {"Destination": base + "folders/Archive/"})
                self.assertEqual((201, base + "folders/Archive/"), (status, headers["Location"]))
                self.assertEqual(["Archive", "Deleted Items", "Inbox", "Junk Mail",
                                  "MSN Promotions", "Sent Items", "Work"], sorted(folder_names(s)))
                moved = [h for h, _ in propfind(s, DAN_ROOT + "folders/Archive/")]
                self.assertEqual([base + "folders/Archive/new.eml",
                                  base + "folders/Archive/old.eml"], moved)
                self.assertEqual(NEW_MESSAGE, s.request("GET", moved[0], DAN)[2])
                self.assertEqual(FIRST, s.request("GET", moved[1], DAN)[2])
                self.assertEqual(404, s.request("GET", DAN_ROOT + "folders/Re%C3%A7us%202/new.eml",
                                                DAN)[0])
                # A moved message's file keeps its name.
                self.assertEqual(["1.eml", "new.eml"],
                                 sorted(os.listdir(os.path.join(folders, "Archive"))))

                self.assertEqual(204, s.request("DELETE", DAN_ROOT + "folders/Archive/", DAN)[0])
                self.assertNotIn("Archive", folder_names(s))
                self.assertNotIn("Archive", s.admin("mailbox/dan"))
                self.assertEqual(404, s.request("GET", moved[0], DAN)[0])
                self.assertEqual(["Work"], os.listdir(folders))
                self.assertRegex(s.admin("journal"), r"mkcol MKCOL \S+ 201 dan[\s\S]*"
                                 r"folder-move MOVE \S+ 201 dan[\s\S]*"
                                 r"folder-delete DELETE \S+ 204 dan")
            # Loaded again: the disk kept up.
            with Service("--mail-dir", root) as s:
                self.assertNotIn("Archive", folder_names(s))
                self.assertEqual(1, len(propfind(s, DAN_ROOT + "inbox/")))

    def test_folders_below_the_root_and_with_a_hierarchy_in_their_names(self):
        """A client that knows only the folder root makes and moves folders
        right below it; a "/" in a name is one flat folder on the service."""
        with tempfile.TemporaryDirectory() as root:
            dan_with_two_folders(root)
            folders = os.path.join(root, "dan", "folders")
            with Service("--mail-dir", root, "--write-back") as s:
                base = "http://127.0.0.1:%d%s" % (s.port, DAN_ROOT)
                status, headers, _ = s.request("MKCOL", DAN_ROOT + "Work%2FPlans%20100%25/", DAN)
                made = base + "folders/Work%2FPlans%20100%25/"
                self.assertEqual((201, made), (status, headers["Location"]))
                self.assertEqual((made, "", "1"), folder_names(s)["Work/Plans 100%"])
                self.assertEqual(201, s.request("PUT", made + "p.eml", DAN, body=NEW_MESSAGE)[0])
                self.assertIn("Work%2FPlans 100%25", os.listdir(folders))
                status, headers, _ = s.request("MOVE", base + "folders/Work/", DAN,
                                               {"Destination": DAN_ROOT + "Job%2FOld/"})
                self.assertEqual((201, base + "folders/Job%2FOld/"),
                                 (status, headers["Location"]))
                self.assertEqual(1, len(propfind(s, DAN_ROOT + "folders/Job%2FOld/")))
                self.assertEqual(["Job%2FOld", "Other", "Work%2FPlans 100%25"],
                                 sorted(os.listdir(folders)))
            # Loaded again, the names come back whole.
            with Service("--mail-dir", root) as s:
                names = folder_names(s)
                self.assertEqual(["Job/Old", "Other", "Work/Plans 100%"],
                                 sorted(n for n in names if names[n][1] == ""))
                self.assertEqual(1, len(propfind(s, names["Work/Plans 100%"][0])))

    def test_refused_folder_changes_change_nothing(self):
        work = DAN_ROOT + "folders/Work/"
        cases = [("MKCOL", work, {}, 405),
                 ("MKCOL", DAN_ROOT + "inbox/", {}, 405),
                 ("MKCOL", DAN_ROOT, {}, 405),
                 # Names are flat.
                 ("MKCOL", work + "sub/", {}, 403),
                 ("MKCOL", DAN_ROOT + "folders/New/sub/", {}, 403),
                 ("MKCOL", DAN_ROOT + "folders/", {}, 403),
                 ("MKCOL", DAN_ROOT + "elsewhere/sub/", {}, 403),
                 ("MKCOL", DAN_ROOT + "folders/a%5Cb/", {}, 403),
                 ("MKCOL", DAN_ROOT + "folders/a%2F%2Fb/", {}, 403),
                 ("MKCOL", DAN_ROOT + "%2Fa/", {}, 403),
                 ("MKCOL", DAN_ROOT + "Work/", {}, 405),
                 ("MKCOL", DAN_ROOT + "folders/.hidden/", {}, 403),
                 ("MKCOL", DAN_ROOT + "folders/bad%01/", {}, 403),
                 ("MKCOL", "/mail/alice/folders/New/", {}, 403),
                 ("DELETE", DAN_ROOT, {}, 403),
                 ("DELETE", DAN_ROOT + "folders/Nope/", {}, 404),
                 ("MOVE", DAN_ROOT + "inbox/", {"Destination": DAN_ROOT + "folders/New/"}, 403),
                 ("MOVE", DAN_ROOT, {"Destination": DAN_ROOT + "folders/New/"}, 403),
                 ("MOVE", work, {}, 400),
                 ("MOVE", work, {"Destination": work}, 403),
                 ("MOVE", work, {"Destination": DAN_ROOT + "folders/Other/"}, 412),
                 ("MOVE", work, {"Destination": DAN_ROOT + "folders/Other/", "Overwrite": "T"},
                  412),
                 ("MOVE", work, {"Destination": DAN_ROOT + "junk/"}, 412),
                 ("MOVE", work, {"Destination": DAN_ROOT + "junk/sub/"}, 403),
                 ("MOVE", work, {"Destination": DAN_ROOT + "folders/.x/"}, 403),
                 ("MOVE", work, {"Destination": DAN_ROOT + "Other/"}, 412),
                 ("MOVE", work, {"Destination": DAN_ROOT + "a%2F/"}, 403),
                 ("MOVE", work, {"Destination": "/mail/alice/folders/New/"}, 403),
                 ("MOVE", DAN_ROOT + "folders/Nope/", {"Destination": DAN_ROOT + "folders/New/"},
                  404)]
        cases += [("DELETE", DAN_ROOT + f + "/", {}, 403)
                  for f in ("inbox", "junk", "sent", "deleted", "promo")]
        with tempfile.TemporaryDirectory() as root:
            dan_with_two_folders(root)
            with Service("--mail-dir", root, "--write-back") as s:
                folders, messages = folder_names(s), mailbox_lines(s)
                for method, url, headers, expected in cases:
                    status = s.request(method, url, DAN, headers)[0]
                    self.assertEqual(expected, status, (method, url, headers))
                self.assertEqual(folders, folder_names(s))
                self.assertEqual(messages, mailbox_lines(s))
            self.assertEqual(["Other", "Work"], sorted(os.listdir(os.path.join(root, "dan",
                                                                               "folders"))))

    def test_without_folder_changes_they_are_405(self):
        cases = [("MKCOL", DAN_ROOT + "folders/New/", {}),
                 ("DELETE", DAN_ROOT + "folders/Work/", {}),
                 ("MOVE", DAN_ROOT + "folders/Work/", {"Destination": DAN_ROOT + "folders/New/"})]
        with tempfile.TemporaryDirectory() as root:
            dan_with_two_folders(root)
            with Service("--mail-dir", root, "--no-folder-changes", "--copy-and-delete") as s:
                folders = folder_names(s)
                for method, url, headers in cases:
                    status, answer, _ = s.request(method, url, DAN, headers)
                    self.assertEqual(405, status, method)
                    self.assertNotIn(method, answer["Allow"])
                self.assertEqual(folders, folder_names(s))
                # Messages are deleted under their own switch.
                message = propfind(s, DAN_ROOT + "folders/Work/")[0][0]
                self.assertEqual(204, s.request("DELETE", message, DAN)[0])


class CommandLine(unittest.TestCase):
    def test_help_and_bad_switches(self):
        result = subprocess.run([BINARY, "--help"], capture_output=True, timeout=10)
        self.assertEqual(0, result.returncode)
        for switch in (b"--mail-dir", b"--fault", b"--state-dir", b"--public-host",
                       b"--copy-and-delete", b"--no-header-properties", b"PROPPATCH",
                       b"urn:schemas:mailheader:", b"--no-put", b"hm:date",
                       b"--no-folder-changes", b"MKCOL", b"--fresh-nonce", b"stale=true",
                       b"--latency", b"METHOD TARGET -> STATUS"):
            self.assertIn(switch, result.stdout)
        for args in (["--port", "70000"], ["--bogus"], ["--auth", "ntlm"], ["--write-back"],
                     ["--verbose=1"], ["--port"], ["--latency", "-1"], ["--no-put=1"]):
            self.assertEqual(2, subprocess.run([BINARY, *args], capture_output=True,
                                               timeout=10).returncode, args)

    def test_urls_name_the_requested_or_the_public_host(self):
        with Service() as s:
            # What a client sends to its proxy: the default port written out.
            urls = login(s, endpoint="http://oe.msn.msnmail.hotmail.com:80/cgi-bin/hmdata")
            self.assertEqual("http://oe.msn.msnmail.hotmail.com" + BOB_ROOT, urls["msgfolderroot"])
        with Service("--public-host", "mail.example:8080", "--fill", "40x2000") as s:
            urls = login(s)
            self.assertEqual("http://mail.example:8080" + BOB_ROOT + "inbox/", urls["inbox"])
            inbox = listing(s, BOB_ROOT + "inbox/")
            self.assertEqual(42, len(inbox))
            self.assertTrue(all(1900 < int(p[prop("D:getcontentlength")]) <= 2000
                                for _, p in inbox[2:]))


if __name__ == "__main__":
    unittest.main()
