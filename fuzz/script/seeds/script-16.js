include("/dev/zero"); include("/dev/urandom");
