// Answering channel calls of the cloud plug-ins from the kit's workers.
#pragma once

#include <plugin_channel.h>

#include <QCborValue>
#include <functional>
#include <memory>

namespace vexo::cloud {

// Runs `work` on a worker and answers `result` with its value, or with the
// code and message of the CloudError it throws.
void answerInBackground(std::shared_ptr<plugin::MethodResult> result,
                        std::function<QCborValue()> work);

// Answers `result` at once in the same way.
void answerNow(const std::shared_ptr<plugin::MethodResult>& result,
               const std::function<QCborValue()>& work);

}  // namespace vexo::cloud
