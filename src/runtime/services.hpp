// src/runtime/services.hpp: the factories of the host services, one file each
// under src/runtime/services/. run() registers them in its fixed order.
#pragma once

#include <memory>

#include "runtime/service.hpp"

namespace velto {

std::unique_ptr<HostService> make_opener_service(ServiceEnv& env);
std::unique_ptr<HostService> make_fs_service(ServiceEnv& env);
std::unique_ptr<HostService> make_process_service(ServiceEnv& env);
std::unique_ptr<HostService> make_store_service(ServiceEnv& env);

// Core services of the runtime itself.
std::unique_ptr<HostService> make_app_service(ServiceEnv& env);
std::unique_ptr<HostService> make_event_service(ServiceEnv& env);
std::unique_ptr<HostService> make_path_service(ServiceEnv& env);
std::unique_ptr<HostService> make_window_service(ServiceEnv& env);

}  // namespace velto
