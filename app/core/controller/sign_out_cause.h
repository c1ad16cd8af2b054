#pragma once

namespace vexo {

// Why a session ends: the doctor's "Logout", or the backend refusing the
// server token (the forced logout).
enum class SignOutCause { logout, refusedToken };

}  // namespace vexo
