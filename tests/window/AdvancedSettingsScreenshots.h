#pragma once

class CWindowHarness;

// The advanced settings dialog's four tabs (as they start, with notes and a
// refused value, smallest and large), the certificate maker's question and
// its answer.
void RenderAdvancedSettings(CWindowHarness& harness);
