// The least a program can be: what a start of the scanner is measured
// against (engine_cost.exe starts). Built with the scanner's compiler and
// options, so only what the scanner does beyond starting differs.
int main() { return 0; }
