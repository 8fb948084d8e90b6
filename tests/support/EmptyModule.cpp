// Intentionally empty: the tests only need a loadable shared library.
