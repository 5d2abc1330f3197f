// ledgora: the desktop program (the window, or --serve for a browser).
#include "shell/asset_table.h"
#include "shell/desktop/run_app.h"

int main(int argc, char** argv) { return ledgora::shell::run_app(argc, argv, ledgora::shell::embedded_assets()); }
