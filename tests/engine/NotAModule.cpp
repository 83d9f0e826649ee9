// A shared library without the engine's module interface: the module loader
// must pass over it.

extern "C" __attribute__((visibility("default"))) int tavro_not_a_module()
{
    return 42;
}
