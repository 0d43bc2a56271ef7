// QUORBAR: the program entry (being built).
int main() { return 0; }
