#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vexo::image_upload {

// Lets the user pick an image, stores it in cloud storage in the folder
// "Patients-Avatar" and gives its download URL. The object is named by a
// fresh time-based UUID and the picked file's extension, so two pictures
// never replace each other. `callback` gets the same value just before it
// is given: the URL, or nothing when the user cancels or any step fails.
QCoro::Task<std::optional<QString>> uploadProfile(
    std::function<void(const std::optional<QString>&)> callback);

// The content type of an object name by its extension (compared in lower
// case): png, jpg/jpeg, webp, heic, bmp; else "application/octet-stream".
QString _guessContentType(const QString& objectName);

// A version 1 (time-based) UUID as text.
QString uuidV1();

}  // namespace vexo::image_upload
