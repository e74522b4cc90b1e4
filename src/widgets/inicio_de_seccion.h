#pragma once

// A section page with views of its own (the shipping settings: the grid and one section at a time). The shell's
// menu entry of the section shown takes it back to its first view, as its own way back does.
class InicioDeSeccion {
public:
    virtual ~InicioDeSeccion() = default;
    virtual void volverAlInicio() = 0;
};
