// The service unit: a Windows service's state, started and stopped through
// the service control manager.
#pragma once

#include <string>

namespace zarbpatch {

// The state text of serviceName on computerName ("Stopped", "Start Pending",
// "Stop Pending", "Running", "Coninue Pending", "Pause Pending", "Paused");
// the empty text for a service that is not installed, cannot be opened (a
// user without administrator rights) or reports another state. An empty
// computer name means this machine: it is replaced by LocalComputerName in
// the caller's variable.
std::string ServiceStatus(const std::string& serviceName);
std::string ServiceStatus(const std::string& serviceName, std::string& computerName);

// Ask the service to start or to stop and return at once; the outcome shows
// in later ServiceStatus answers.
void ServiceStart(const std::string& serviceName);
void ServiceStart(const std::string& serviceName, std::string& computerName);
void ServiceStop(const std::string& serviceName);
void ServiceStop(const std::string& serviceName, std::string& computerName);

// The environment variable COMPUTERNAME, empty when unset.
std::string LocalComputerName();

}  // namespace zarbpatch
