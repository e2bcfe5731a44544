/* A shared library that loads and exports something, but no LORVAN function. */
int not_a_driver_function(void) { return 1; }
