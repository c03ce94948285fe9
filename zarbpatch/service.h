// The service unit: a Windows service's state, started and stopped through
// the service control manager.
#pragma once

#include <cstdint>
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

// How many times and how often a run polls a service it stopped or started.
constexpr int kServicePolls = 600;
constexpr uint32_t kServicePollMs = 100;

// Waits for ServiceStatus to read `wanted` as a run does: as long as it does
// not and fewer than kServicePolls polls were made, lets the window's events
// through, sleeps kServicePollMs (on the machine's clock: a fixed clock moves
// on instead) and counts a poll. True when the state was reached, false when
// the polls ran out (a minute).
bool WaitForServiceState(const std::string& serviceName, const std::string& wanted);

// The environment variable COMPUTERNAME, empty when unset.
std::string LocalComputerName();

}  // namespace zarbpatch
