// Calls GL without including it here.
void clearAll() { glClear(0); }
