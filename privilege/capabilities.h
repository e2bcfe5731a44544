#pragma once

// lorvan-run's capabilities. The file carries them in its permitted set
// only; each is raised into the effective set just for the call that needs
// it, then everything is dropped for good before the program runs.

namespace lorvan::run {

// Raises or lowers one capability (a CAP_ number) in the effective set;
// false if the permitted set lacks it.
bool SetEffective(int capability, bool on);

// Clears the bounding set as far as allowed (it takes CAP_SETPCAP, which
// lorvan-run does not hold), the ambient, inheritable, permitted and
// effective sets, and sets no_new_privs, so that nothing executed later can
// gain a privilege; the process stays non-dumpable. Returns an empty
// string once the sets read back empty, else why not.
const char* DropAllCapabilities();

} // namespace lorvan::run
