#pragma once

#include <QtGlobal>

namespace vexo {

class NetworkManager;
class NetworkRepository;

// Gives the app's stores the factories of those that speak to the backend
// through `manager` (null: no backend client in this process): the backend
// client itself, the session, the catalogue and the records.
void provideBackendStores(NetworkManager* manager);

// For the stores: the backend client, and the signed-in doctor's id that
// keys every list and addition (0 when nobody is signed in).
NetworkRepository& backendClient();
qint64 signedInDoctorId();

}  // namespace vexo
