/*
 * Gives the app's stores a factory each for the backend client, session, catalogue and records,
 * and reads two of them back; the doctor id falls back to 0 when the session holds none.
 */
#include "controller/backend_stores.h"

#include "controller/catalog_store.h"
#include "controller/records_store.h"
#include "controller/session.h"
#include "services/api/network_repository.h"
#include "utils/app_stores.h"

namespace vexo {

void provideBackendStores(NetworkManager* manager) {
  AppStores& stores = AppStores::instance();
  stores.provide<NetworkRepository>([manager] { return new NetworkRepository(manager); });
  stores.provide<Session>([] { return new Session; });
  stores.provide<CatalogStore>([] { return new CatalogStore; });
  stores.provide<RecordsStore>([] { return new RecordsStore; });
}

NetworkRepository& backendClient() { return AppStores::instance().get<NetworkRepository>(); }

qint64 signedInDoctorId() { return AppStores::instance().get<Session>().doctorId().value_or(0); }

}  // namespace vexo
