#pragma once

namespace vexo {

// The record folders page (11) and the folder files page (12) each keep
// their own set of controls. Where the two sets differ only in looks, one
// class serves both and is told which set it belongs to.
enum class BrowserLook {
  folders,  // the record folders page
  files,    // the folder files page
};

}  // namespace vexo
