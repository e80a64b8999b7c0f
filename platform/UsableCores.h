#pragma once

// The cores this process may run on (its affinity, which taskset or a
// service's CPUAffinity narrows), at least 1.
unsigned UsableCores();
