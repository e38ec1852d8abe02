// The environment's fog over a vertex, for the fragment shaders to interpolate (applyFog of
// environment.glsl): 0 near, 1 from the full-fog distance on, along a curve. Across a face the
// curve bends too little to show, while its power per pixel is costly on software rasterisers; and
// at the fragment shaders' medium precision the squared distance overflows past 256 units.
uniform vec4 fogDensity; // 1 / full-fog distance, curve power
uniform mat4 viewMatInv;

float vertexFog(vec3 pos)
{
	float d = clamp(length(pos - viewMatInv[3].xyz) * fogDensity.x, 0.0, 1.0);
	return pow(max(d, 0.0001), max(fogDensity.y, 0.05));
}
