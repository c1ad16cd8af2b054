#pragma once

#include <QSize>
#include <QString>

class QLabel;

namespace vexo::asset_picture {

// The bundle's pictures (an asset key such as "asstes/images/not-found.jpg")
// as the screens draw them: read, decoded and scaled to fit their box
// (aspect kept, smooth) on a worker, and kept for the life of the process,
// so that no screen decodes a picture on the UI thread.
//
// Shows the picture of `key` in `label` at `box`: at once when it has been
// decoded before, else as soon as the worker has it (the label stays empty
// until then). A picture that cannot be read leaves the label as it is. A
// later call for the same label replaces one still on its way; a label that
// is gone by then is left alone.
void show(QLabel* label, const QString& key, QSize box);

// Whether the picture of `key` at `box` has been decoded (at once from
// show()).
bool isReady(const QString& key, QSize box);

}  // namespace vexo::asset_picture
