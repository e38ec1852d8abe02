// Object-to-world helpers shared by the engine's vertex shaders.
uniform mat4 worldMat;
uniform mat3 worldNormalMat;

vec4 calcWorldPos( const vec4 pos )
{
	return worldMat * pos;
}

vec3 calcWorldVec( const vec3 vec )
{
	return normalize( worldNormalMat * vec );
}
