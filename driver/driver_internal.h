#pragma once
// What the driver's own files share.

void run_maxim_loop();
