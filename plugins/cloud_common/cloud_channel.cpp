/*
 * Turns cloud work into method results: answerNow runs the work and answers with its value, a
 * CloudError's code and message, or "internal-error" for another std::exception, and
 * answerInBackground runs that on the worker pool.
 */
#include "cloud_common/cloud_channel.h"

#include "cloud_common/cloud_error.h"
#include "cloud_common/worker_pool.h"

namespace vexo::cloud {

void answerNow(const std::shared_ptr<plugin::MethodResult>& result,
               const std::function<QCborValue()>& work) {
  try {
    result->success(work());
  } catch (const CloudError& e) {
    result->error(e.code(), e.message());
  } catch (const std::exception& e) {
    result->error(QStringLiteral("internal-error"), QString::fromUtf8(e.what()));
  }
}

void answerInBackground(std::shared_ptr<plugin::MethodResult> result,
                        std::function<QCborValue()> work) {
  runInBackground(
      [result = std::move(result), work = std::move(work)] { answerNow(result, work); });
}

}  // namespace vexo::cloud
