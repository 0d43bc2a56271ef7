// modinst (being built).
int main() { return 0; }
