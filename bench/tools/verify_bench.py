#!/usr/bin/env python3
"""Verification benchmark: makes signed PDFs of about 10, 100 and 500 MB
(random image data; one signature over the byte ranges of a signature field),
then times, in one run, the program's verification path (bench tool
bench_verify_signatures: doc_pdfium::load + verify_open_document) beside
`openssl dgst` over the file (the floor: reading and hashing), `mutool sign -v`
and `pdfsig -nocert -no-ocsp`, with each one's peak memory (GNU time).

Two kinds of file: "rsa", a detached PKCS#7 (SHA-256, signed attributes) made
by `openssl cms`; "sm2", an SM2 signature value (SM3, default identifier) over
the data itself, made by `openssl dgst -sm3 -sign`, with the signer certificate
in /Cert. With --later, an incremental update that adds an annotation follows
the signature, so the comparison of the signed revision with the whole file
runs too. Every figure is the median of RUNS runs (peak memory: the largest).
The files are removed as soon as they are measured.

With --shapes, the rows are documents of many objects instead of one large
image, each with updates after the signature, so the comparison of the
signed revision dominates: 20,000 annotations on one page and one later
annotation; about 1 MB with several hundred annotations across pages and
three revisions; 2,000 pages and one later annotation.

usage: verify_bench.py BUILD_DIR [--runs N] [--kinds rsa,sm2] [--later] [--shapes] [sizes in MB ...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

CONTENTS_BYTES = 8192


def make_key(folder):
    subprocess.run(
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 30 "
        "-subj /CN=BenchSigner && "
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:SM2 -out sm2.key && "
        "openssl req -x509 -new -key sm2.key -sm3 -sigopt distid:1234567812345678 -days 30 "
        "-subj /CN=BenchSm2Signer -outform DER -out sm2.der",
        shell=True, cwd=folder, check=True, capture_output=True)


def write_signed_pdf(path, megabytes, folder, kind):
    side = int((megabytes * 1024 * 1024 / 3) ** 0.5)
    image_length = side * side * 3
    objects = []
    out = open(path, "wb")
    out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")

    def begin(num):
        objects.append((num, out.tell()))
        out.write(b"%d 0 obj\n" % num)

    begin(1)
    out.write(b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /SigFlags 3 >> >>\nendobj\n")
    begin(2)
    out.write(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n")
    begin(3)
    out.write(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 4 0 R >> >> "
              b"/Contents 6 0 R /Annots [5 0 R] >>\nendobj\n")
    begin(4)
    out.write(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
              b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (side, side, image_length))
    left = image_length
    while left > 0:
        n = min(left, 8 << 20)
        out.write(os.urandom(n))
        left -= n
    out.write(b"\nendstream\nendobj\n")
    begin(6)
    content = b"q 612 0 0 792 0 0 cm /Im0 Do Q"
    out.write(b"<< /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (len(content), content))
    begin(5)
    out.write(b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P 3 0 R "
              b"/V 7 0 R >>\nendobj\n")
    begin(7)
    if kind == "sm2":
        cert = open(os.path.join(folder, "sm2.der"), "rb").read()
        out.write(b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /GM.sm2sign /M (D:20240101000000Z) "
                  b"/Cert <" + cert.hex().upper().encode() + b"> /ByteRange ")
    else:
        out.write(b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /M (D:20240101000000Z) "
                  b"/ByteRange ")
    byterange_at = out.tell()
    out.write(b" " * 60)
    out.write(b" /Contents ")
    contents_at = out.tell()
    out.write(b"<" + b"0" * (2 * CONTENTS_BYTES) + b">")
    out.write(b" >>\nendobj\n")
    xref_at = out.tell()
    out.write(b"xref\n0 8\n0000000000 65535 f \n")
    for num, offset in sorted(objects):
        out.write(b"%010d 00000 n \n" % offset)
    out.write(b"trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref_at)
    total = out.tell()
    out.close()

    gap_end = contents_at + 2 * CONTENTS_BYTES + 2
    ranges = b"[0 %d %d %d]" % (contents_at, gap_end, total - gap_end)
    with open(path, "r+b") as f:
        f.seek(byterange_at)
        f.write(ranges.ljust(60))
    argv = None
    if kind == "sm2":
        argv = ["openssl", "dgst", "-sm3", "-sign", "sm2.key", "-sigopt", "distid:1234567812345678"]
    sign_file(path, folder, contents_at, gap_end, total, argv)
    return total


def sign_file(path, folder, contents_at, gap_end, total, argv=None):
    """Signs the covered bytes, streamed to openssl (`openssl cms` unless
    `argv` says otherwise), and writes the value into /Contents."""
    argv = argv or ["openssl", "cms", "-sign", "-binary", "-md", "sha256", "-signer", "cert.pem", "-inkey", "key.pem",
                    "-outform", "DER", "-nosmimecap"]
    signer = subprocess.Popen(argv, cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    with open(path, "rb") as f:
        for start, length in ((0, contents_at), (gap_end, total - gap_end)):
            f.seek(start)
            while length > 0:
                block = f.read(min(length, 8 << 20))
                signer.stdin.write(block)
                length -= len(block)
    signer.stdin.close()
    der = signer.stdout.read()
    signer.wait()
    if signer.returncode != 0 or len(der) > CONTENTS_BYTES:
        raise SystemExit("signing failed")
    with open(path, "r+b") as f:
        f.seek(contents_at + 1)
        f.write(der.hex().upper().encode())


def note(num, i):
    x, y = 20 + (i % 50) * 11, 20 + (i // 50) % 70 * 11
    return b"<< /Type /Annot /Subtype /Text /Rect [%d %d %d %d] /Contents (note %d) >>" % (x, y, x + 9, y + 9, i)


def page_body(contents, annots, extra=b""):
    return (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> %s>> "
            b"/Contents %d 0 R /Annots [%s] >>" % (extra, contents, b" ".join(b"%d 0 R" % a for a in annots)))


def write_shape(path, folder, notes_per_page, image_bytes=0):
    """A signed document of len(notes_per_page) pages, each with its text and
    that many notes (the signature's widget on the first page), and an image
    of `image_bytes` on the first page. Returns the page bodies to update."""
    objects = []
    out = open(path, "wb")
    out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")

    def put(num, body):
        objects.append((num, out.tell()))
        out.write(b"%d 0 obj\n%s\nendobj\n" % (num, body))

    pages = {}
    num = 7
    kids = []
    for i, notes in enumerate(notes_per_page):
        page, contents = num, num + 1
        num += 2
        text = b"BT /F1 24 Tf 20 396 Td (Page %d) Tj ET" % (i + 1)
        if i == 0 and image_bytes:
            text = b"q 300 0 0 300 100 100 cm /Im0 Do Q " + text
        put(contents, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
        annots = [3] if i == 0 else []
        for k in range(notes):
            put(num, note(num, k))
            annots.append(num)
            num += 1
        extra = b"/XObject << /Im0 6 0 R >> " if i == 0 and image_bytes else b""
        pages[page] = (contents, annots, extra)
        put(page, page_body(contents, annots, extra))
        kids.append(page)
    if image_bytes:
        side = int((image_bytes / 3) ** 0.5)
        out_len = side * side * 3
        objects.append((6, out.tell()))
        out.write(b"6 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                  b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (side, side, out_len))
        out.write(os.urandom(out_len))
        out.write(b"\nendstream\nendobj\n")
    put(1, b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] /SigFlags 3 >> >>")
    put(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids)))
    put(3, b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P %d 0 R "
           b"/V 4 0 R >>" % kids[0])
    put(5, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    objects.append((4, out.tell()))
    out.write(b"4 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
              b"/M (D:20240101000000Z) /ByteRange ")
    byterange_at = out.tell()
    out.write(b" " * 60 + b" /Contents ")
    contents_at = out.tell()
    out.write(b"<" + b"0" * (2 * CONTENTS_BYTES) + b"> >>\nendobj\n")
    xref_at = out.tell()
    table = dict(objects)
    out.write(b"xref\n0 %d\n0000000000 65535 f \n" % num)
    for n in range(1, num):
        out.write(b"%010d 00000 n \n" % table[n] if n in table else b"0000000000 65535 f \n")
    out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (num, xref_at))
    total = out.tell()
    out.close()
    gap_end = contents_at + 2 * CONTENTS_BYTES + 2
    with open(path, "r+b") as f:
        f.seek(byterange_at)
        f.write((b"[0 %d %d %d]" % (contents_at, gap_end, total - gap_end)).ljust(60))
    sign_file(path, folder, contents_at, gap_end, total)
    return pages, num


def append_notes(path, pages, size_objects, page, count):
    """Appends an update that puts `count` more notes on `page`."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        f.seek(max(0, size - 64))
        previous = int(f.read().split(b"startxref")[1].split()[0])
    contents, annots, extra = pages[page]
    update = b""
    offsets = []
    for k in range(count):
        offsets.append((size_objects, size + len(update)))
        update += b"%d 0 obj\n%s\nendobj\n" % (size_objects, note(size_objects, len(annots) + k))
        annots = annots + [size_objects]
        size_objects += 1
    pages[page] = (contents, annots, extra)
    offsets.append((page, size + len(update)))
    update += b"%d 0 obj\n%s\nendobj\n" % (page, page_body(contents, annots, extra))
    xref_at = size + len(update)
    update += b"xref\n0 1\n0000000000 65535 f \n"
    for num, offset in sorted(offsets):
        update += b"%d 1\n%010d 00000 n \n" % (num, offset)
    update += b"trailer\n<< /Size %d /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size_objects, previous, xref_at)
    with open(path, "ab") as f:
        f.write(update)
    return size_objects


def shape_files(folder):
    """(name, path) of the documents of many objects, each changed after signing."""
    made = []
    path = os.path.join(folder, "notes-20000.pdf")
    pages, n = write_shape(path, folder, [20000])
    append_notes(path, pages, n, min(pages), 1)
    made.append(("20k notes", path))
    path = os.path.join(folder, "notes-3rev.pdf")
    pages, n = write_shape(path, folder, [40] * 10, image_bytes=700 * 1024)
    for page in sorted(pages)[:2]:
        n = append_notes(path, pages, n, page, 5)
    made.append(("1MB 3 revs", path))
    path = os.path.join(folder, "pages-2000.pdf")
    pages, n = write_shape(path, folder, [0] * 2000)
    append_notes(path, pages, n, min(pages), 1)
    made.append(("2000 pages", path))
    return made


def append_annotation(path):
    """Appends an update that puts a text note on the page (objects 3 and 8)."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        f.seek(max(0, size - 64))
        previous = int(f.read().split(b"startxref")[1].split()[0])
    objects = [
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 4 0 R >> >> "
            b"/Contents 6 0 R /Annots [5 0 R 8 0 R] >>"),
        (8, b"<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (note) >>"),
    ]
    update = b""
    offsets = []
    for num, body in objects:
        offsets.append((num, size + len(update)))
        update += b"%d 0 obj\n%s\nendobj\n" % (num, body)
    xref_at = size + len(update)
    update += b"xref\n0 1\n0000000000 65535 f \n"
    for num, offset in offsets:
        update += b"%d 1\n%010d 00000 n \n" % (num, offset)
    update += b"trailer\n<< /Size 9 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (previous, xref_at)
    with open(path, "ab") as f:
        f.write(update)
    return size + len(update)


def measure(argv):
    """Wall time (s), peak resident memory (MB), exit code and output of one run.
    GNU time measures the memory: a child forked from this (large) interpreter
    would report the interpreter's own resident size as its peak. The wall
    time is taken here, as GNU time gives it in steps of 10 ms only, too
    coarse for the small documents (the few milliseconds GNU time itself adds
    are the same for every tool)."""
    started = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "VELKTIME %e %M %x"] + argv, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    wall = time.perf_counter() - started
    text = proc.stdout.decode(errors="replace")
    lines = text.splitlines()
    mark = [l for l in lines if l.startswith("VELKTIME ")][-1].split()
    output = "\n".join(l for l in lines if not l.startswith("VELKTIME ") and not l.startswith("Command exited"))
    return wall, int(mark[2]) / 1024.0, int(mark[3]), output


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    args = sys.argv[1:]
    if not args:
        raise SystemExit(__doc__)
    build = args.pop(0)
    runs_per_tool = 5
    kinds = ["rsa", "sm2"]
    later = False
    shapes = False
    sizes = []
    while args:
        a = args.pop(0)
        if a == "--runs":
            runs_per_tool = int(args.pop(0))
        elif a == "--kinds":
            kinds = args.pop(0).split(",")
        elif a == "--later":
            later = True
        elif a == "--shapes":
            shapes = True
        else:
            sizes.append(int(a))
    sizes = sizes or ([] if shapes else [10, 100, 500])
    tool = os.path.join(build, "bench", "bench_verify_signatures")
    folder = tempfile.mkdtemp(prefix="velk-bench-")
    data = os.path.join(folder, "data")
    os.mkdir(data)
    try:
        make_key(folder)
        # The fixed cost of starting the program's process (its shared
        # libraries, the GUI toolkit's among them) with nothing to verify.
        start = [measure([tool]) for _ in range(runs_per_tool)]
        print("start-up of %s alone: %.3f s, %.1f MB" % (os.path.basename(tool), median([r[0] for r in start]),
                                                          max(r[1] for r in start)))
        print("%-5s %-10s %-22s %9s %9s %9s %5s  %s" % ("kind", "size", "tool", "time s", "in-proc s", "peak MB",
                                                      "exit", "verdict"))
        files = []
        if shapes:
            files = [("rsa", label, path) for label, path in shape_files(folder)]
        for kind in kinds:
            for mb in sizes:
                files.append((kind, None, mb))
        for kind, label, source in files:
            if label:
                path = source
                total = os.path.getsize(path)
            else:
                path = os.path.join(folder, "signed-%s-%d.pdf" % (kind, source))
                total = write_signed_pdf(path, source, folder, kind)
                if later:
                    total = append_annotation(path)
            size_label = label or "%.0fMB" % (total / 1048576.0)
            floor = "-sm3" if kind == "sm2" else "-sha256"
            runs = [
                ("openssl dgst %s" % floor, ["openssl", "dgst", floor, path]),
                ("velkorant", [tool, path, data]),
                ("mutool sign -v", ["mutool", "sign", "-v", path]),
                ("pdfsig", ["pdfsig", "-nocert", "-no-ocsp", path]),
            ]
            # Warm the page cache once so every tool reads from memory alike.
            measure(["cat", path])
            times = {}
            for name, argv in runs:
                results = [measure(argv) for _ in range(runs_per_tool)]
                elapsed = median([r[0] for r in results])
                peak = max(r[1] for r in results)
                code = results[0][2]
                output = results[0][3]
                times[name.split()[0]] = elapsed
                verdict = ""
                in_process = "-"
                for line in output.splitlines():
                    if name == "velkorant":
                        # The tool's own figures: its verdict line and the
                        # time from main to the end of the verification.
                        at = line.find("signature 1: ")
                        if at >= 0 and not verdict:
                            verdict = line[at:].strip()[:60]
                        continue
                    if "Signature Validation" in line or "verif" in line.lower() \
                            or "SM3" in line or "SHA2-256" in line:
                        verdict = line.strip()[:60]
                        break
                if name == "velkorant":
                    inner = []
                    for r in results:
                        for line in r[3].splitlines():
                            if "load " in line and ", total " in line:
                                inner.append(float(line.split(", total ")[1].split()[0]))
                    if inner:
                        in_process = "%.3f" % median(inner)
                print("%-5s %-10s %-22s %9.4f %9s %9.1f %5d  %s" % (
                    kind, size_label, name, elapsed, in_process, peak, code, verdict))
            def ratio(other):
                return "%.2f" % (times["velkorant"] / times[other]) if times.get(other) else "-"
            print("%-5s %-10s ours / mutool %s, ours / openssl dgst %s" % (
                kind, size_label, ratio("mutool"), ratio("openssl")))
            sys.stdout.flush()
            os.remove(path)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
