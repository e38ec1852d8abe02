[[PARAMETERS]]
// Voxel ground: each face shows its atlas tile (texture coordinates 0); texture coordinates 1 carry
// the corner's ambient occlusion, at half strength for ground (0.5 open, 0 buried).
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};
float4 ambientCol = {0.25, 0.25, 0.25, 1.0};
sampler2D albedoMap = sampler_state { Address = Clamp; Filter = Trilinear; };

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
}

context LIGHTING
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_LIGHTING;
	ZWriteEnable = false;
	BlendMode = Add;
}

context SHADOWMAP
{
	VertexShader = compile VS_SHADOWMAP;
	PixelShader = compile FS_SHADOWMAP;
}

[[VS_GENERAL]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
uniform mat3 worldNormalMat;
attribute vec3 vertPos;
attribute vec3 normal;
attribute vec2 texCoords0;
attribute vec2 texCoords1;
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 texCoords;
varying float ao;

void main()
{
	texCoords = texCoords0;
	ao = min(texCoords1.x * 2.0, 1.0);
	vec4 world = worldMat * vec4(vertPos, 1.0);
	wsPos = world.xyz;
	wsNormal = normalize(worldNormalMat * normal);
	gl_Position = viewProjMat * world;
}

[[VS_SHADOWMAP]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;

void main()
{
	gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0);
}

[[FS_SHADOWMAP]]
precision mediump float;

void main()
{
	gl_FragColor = vec4(1.0);
}

[[FS_AMBIENT]]
precision mediump float;
uniform vec4 matDiffuseCol;
uniform vec4 ambientCol;
uniform sampler2D albedoMap;
varying vec3 wsNormal;
varying vec2 texCoords;
varying float ao;

void main()
{
	vec3 albedo = texture2D(albedoMap, texCoords).rgb * matDiffuseCol.rgb;
	float sky = 0.8 + 0.2 * normalize(wsNormal).y;
	gl_FragColor = vec4(albedo * ambientCol.rgb * sky * ao, 1.0);
}

[[FS_LIGHTING]]
precision highp float;
uniform vec4 matDiffuseCol;
uniform sampler2D albedoMap;
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 texCoords;
varying float ao;
#include "utilityLib/directLight.glsl"

void main()
{
	vec3 light = directLight(wsPos, wsNormal);
	vec3 albedo = texture2D(albedoMap, texCoords).rgb * matDiffuseCol.rgb;
	gl_FragColor = vec4(albedo * light * (0.4 + 0.6 * ao), 1.0);
}
