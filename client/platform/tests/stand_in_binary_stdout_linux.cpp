void make_stdout_binary() {}
