#!/usr/bin/env bash
# Remakes the demo account's sample files (tools/demo_samples/), which the
# run command's storage stand-in serves in John Carter's record, one file of
# every kind the file preview shows. Needs ffmpeg and python3; the build,
# the tests and the app never do.
#
#   tools/make_demo_samples.sh
set -euo pipefail
cd "$(dirname "$0")"
out=demo_samples
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# An image: a small chart-like picture.
ff -f lavfi -i "testsrc2=size=320x200:rate=1" -frames:v 1 -pix_fmt rgb24 "$out/chest_xray_preview.png"

# A voice note: 6 s of a soft A-major chord, AAC-LC in an MPEG-4 container,
# as the recorder writes them, with the transcript and the summary that the
# audio pipeline stores beside a recording.
ff -f lavfi -i "sine=frequency=220:duration=6" -f lavfi -i "sine=frequency=277.18:duration=6" \
   -f lavfi -i "sine=frequency=329.63:duration=6" \
   -filter_complex "[0][1][2]amix=inputs=3,afade=t=in:d=0.3,afade=t=out:st=5.4:d=0.6,volume=0.8" \
   -ac 1 -ar 22050 -c:a aac -profile:a aac_low -b:a 32k -movflags +faststart "$out/visit_note.m4a"
cat > "$out/visit_note.m4a.transcript.txt" <<'TXT'
Patient John Carter, fifty-four, seen for his three-month diabetes review. He reports
better energy since the evening walks started and no episodes of low blood sugar.
Home readings are mostly between six and eight before breakfast. Blood pressure today
one thirty over eighty-five, heart rate seventy-two. Feet checked, no sores, sensation
normal. We agreed to keep metformin as it is and repeat the HbA1c before the next visit.
TXT
cat > "$out/visit_note.m4a.summary.md" <<'MD'
# Visit summary

## Findings
- Fasting glucose at home: **6-8 mmol/L**
- Blood pressure *130/85*, heart rate 72
- Foot check normal

## Plan
1. Continue metformin unchanged
2. Repeat **HbA1c** before the next visit
3. Keep up the evening walks

> No hypoglycaemia reported since the last review.
MD

# A short video: 2 s of a test pattern with a tone.
ff -f lavfi -i "testsrc=size=160x120:rate=10:duration=2" -f lavfi -i "sine=frequency=440:duration=2" \
   -c:v libx264 -preset veryslow -crf 36 -pix_fmt yuv420p -c:a aac -b:a 24k -ac 1 -shortest \
   -movflags +faststart "$out/exercise_demo.mp4"

# A plain text file.
cat > "$out/medication_list.txt" <<'TXT'
Medication list - John Carter

Metformin 500 mg    twice daily with meals
Atorvastatin 20 mg  once daily at night
Aspirin 75 mg       once daily

Allergies: penicillin (rash)
Last reviewed: 3 February 2024
TXT

# A Word document and a six-page PDF report, written by hand (stored ZIP
# parts and plain PDF objects, so no office suite is needed).
python3 - "$out" <<'PY'
import sys, zipfile
from xml.sax.saxutils import escape
out = sys.argv[1]

paragraphs = [
    "Referral letter",
    "Dear colleague,",
    "I would be grateful if you could see Mr John Carter, 54, who has type 2 diabetes "
    "managed with metformin. His recent readings are stable, but he mentions occasional "
    "tingling in both feet.",
    "",
    "His blood pressure is 130/85 and his last HbA1c was 52 mmol/mol.",
    "Kind regards,",
    "Dr. Demo",
]
def para(text):
    if not text:
        return "<w:p/>"
    # The first word in a run of its own, as word processors often split them.
    head, _, tail = text.partition(" ")
    runs = '<w:r><w:rPr><w:b/></w:rPr><w:t>%s</w:t></w:r>' % escape(head)
    if tail:
        runs += '<w:r><w:t xml:space="preserve"> %s</w:t></w:r>' % escape(tail)
    return "<w:p>%s</w:p>" % runs
document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
            '<w:body>%s<w:sectPr/></w:body></w:document>' % "".join(map(para, paragraphs)))
content_types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '</Types>')
rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
    '</Relationships>')
with zipfile.ZipFile(out + "/referral_letter.docx", "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in (("[Content_Types].xml", content_types), ("_rels/.rels", rels),
                       ("word/document.xml", document)):
        info = zipfile.ZipInfo(name, date_time=(2024, 2, 3, 9, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data)

pages = [
    ("Lab report - page 1", ["Patient: John Carter", "Collected: 1 February 2024"]),
    ("Full blood count", ["Haemoglobin 14.2 g/dL", "White cells 6.1 x10^9/L"]),
    ("Kidney function", ["Creatinine 82 umol/L", "eGFR > 90"]),
    ("Lipids", ["Total cholesterol 4.6 mmol/L", "LDL 2.4 mmol/L"]),
    ("Glucose control", ["HbA1c 52 mmol/mol", "Fasting glucose 6.9 mmol/L"]),
    ("Comments", ["Results reviewed by Dr. Demo.", "Next review in three months."]),
]
objects = []
def add(body):
    objects.append(body)
    return len(objects)
font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
pages_id = len(objects) + 1 + 2 * len(pages)
page_ids = []
for number, (title, lines) in enumerate(pages, 1):
    text = "BT /F1 20 Tf 72 760 Td (%s) Tj ET\n" % title
    y = 720
    for line in lines:
        text += "BT /F1 12 Tf 72 %d Td (%s) Tj ET\n" % (y, line)
        y -= 20
    text += "BT /F1 10 Tf 280 40 Td (Page %d of %d) Tj ET\n" % (number, len(pages))
    stream = text.encode("latin-1")
    content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"endstream")
    page_ids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] "
                        b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>"
                        % (pages_id, font, content)))
kids = b" ".join(b"%d 0 R" % i for i in page_ids)
assert add(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(page_ids))) == pages_id
catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
pdf = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    pdf += b"%010d 00000 n \n" % offset
pdf += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
open(out + "/lab_report.pdf", "wb").write(pdf)

# The lab results folder's own small files.
open(out + "/blood_panel_2024-02.txt", "w").write(
    "Blood panel, 1 February 2024\n\nHbA1c        52 mmol/mol\nCholesterol  4.6 mmol/L\n")
PY

du -ch "$out"/* | tail -1
