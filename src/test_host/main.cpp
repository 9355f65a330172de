// placeholder: replaced by the HTTP test host.
int main() { return 1; }
