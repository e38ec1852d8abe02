// The environment's fog colour over a picture (fog: vertexFog of fogVertex.glsl, interpolated).
uniform vec4 fogColor;

vec3 applyFog(vec3 color, float fog)
{
	return mix(color, fogColor.rgb, fog);
}
