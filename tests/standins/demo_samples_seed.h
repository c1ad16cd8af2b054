#pragma once

#include <QString>
#include <QStringList>

namespace vexo::test {

class StorageStandIn;

// tools/demo_samples of the source tree.
QString defaultDemoSamplesFolder();

// The demo record's files for a run of the app: in "<doctor id>/John
// Carter" (the record folder, with its ".keep" marker as the drive writes
// it), the folder "Sample files" holding one file of every kind the file
// preview shows (tools/demo_samples: an image, a PDF, a Word document, a
// text file, a voice note with its transcript and summary, a video) and
// the folder "Lab results" with two more; in "<doctor id>/Insulin Study"
// (the demo research note) the folder "Papers" with two files. Sub-folders carry the drive's
// one-byte marker; files carry the content type of their extension and
// the custom metadata "modifiedTime", as the app's uploads do. Returns the
// object names written; an empty list when the samples folder cannot be
// read.
QStringList seedDemoSamples(StorageStandIn& storage, qint64 doctorId,
                            const QString& samplesFolder = defaultDemoSamplesFolder());

// The demo spreadsheet "Lab Results 2024" (the backend stand-in's demo
// record): its folder marker, a picture "images/img_<ms>.jpg" uploaded
// from the chest X-ray sample as the app's image cells upload one, and its
// grid file "data.csv" with a few rows, one image cell holding the
// picture's download URL ("<origin>/v0/b/<bucket>/o/<name>?alt=media&token=
// <token>", `origin` being the storage origin the app uses; empty: the
// stand-in's own). Returns the object names written; an empty list when
// the sample is missing.
QStringList seedDemoSpreadsheet(StorageStandIn& storage, qint64 doctorId,
                                const QString& samplesFolder = defaultDemoSamplesFolder(),
                                const QString& origin = QString());

}  // namespace vexo::test
