[[PARAMETERS]]
// Voxel ground: each face shows its atlas tile (texture coordinates 0); texture coordinates 1 carry
// the corner's ambient occlusion, at half strength for ground (0.5 open, 0 buried). The ground is
// lit by the environment and fogged like the road beside it.
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};
// The environment (renderWorldGlobal.material; utilityLib/environment.glsl):
float4 sunDirection = {0.0, -1.0, 0.0, 0.0};
float4 sunColor = {0.0, 0.0, 0.0, 0.0};
float4 lightAmbientBottom = {0.25, 0.25, 0.25, 0.0};
float4 lightAmbientTop = {0.25, 0.25, 0.25, 0.0};
float4 lightAmbientSideVariance = {0.0, 0.0, 0.0, 0.0};
float4 fogDensity = {0.0, 1.0, 0.0, 0.0};
float4 fogColor = {1.0, 1.0, 1.0, 0.0};
sampler2D albedoMap = sampler_state { Address = Clamp; Filter = Trilinear; };
// A car's blob shadow light (blobShadow.material) gives these; no light, no blob.
float4 blobU = {0.0, 0.0, 0.0, 0.0};
float4 blobV = {0.0, 0.0, 0.0, 0.0};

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

context BLOBSHADOW
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_BLOBSHADOW;
	ZWriteEnable = false;
	BlendMode = Mult;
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
varying float fog;
#include "utilityLib/fogVertex.glsl"
varying float ao;

void main()
{
	texCoords = texCoords0;
	ao = min(texCoords1.x * 2.0, 1.0);
	vec4 world = worldMat * vec4(vertPos, 1.0);
	wsPos = world.xyz;
	fog = vertexFog(wsPos);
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
uniform sampler2D albedoMap;
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 texCoords;
varying float ao;
varying float fog;
#include "utilityLib/environment.glsl"

void main()
{
	vec3 albedo = texture2D(albedoMap, texCoords).rgb * matDiffuseCol.rgb;
	vec3 n = normalize(wsNormal);
	float sky = 0.8 + 0.2 * n.y;
	vec3 lit = albedo * (environmentAmbient(n) * sky * ao + environmentSun(n) * (0.4 + 0.6 * ao));
	gl_FragColor = vec4(applyFog(lit, fog), 1.0);
}

[[FS_LIGHTING]]
// Only where shadow maps are drawn: elsewhere the ambient pass has the sun already.
precision highp float;
uniform vec4 matDiffuseCol;
uniform vec3 viewerPos;
uniform sampler2D albedoMap;
varying vec3 wsPos;
varying vec3 wsNormal;
varying vec2 texCoords;
varying float ao;
#include "utilityLib/directLight.glsl"
varying float fog;
#include "utilityLib/environment.glsl"

void main()
{
#ifdef _FLAG_SHADOWMAP
	vec3 light = directLight(wsPos, wsNormal) * (1.0 - fog);
#else
	vec3 light = vec3(0.0);
#endif
	vec3 albedo = texture2D(albedoMap, texCoords).rgb * matDiffuseCol.rgb;
	gl_FragColor = vec4(albedo * light * (0.4 + 0.6 * ao), 1.0);
}

[[FS_BLOBSHADOW]]
// A car's blob shadow on this surface (the blob light's material gives its axes).
precision mediump float;
#include "utilityLib/blobShadow.glsl"
varying vec3 wsPos;

void main( void )
{
	gl_FragColor = vec4( vec3( 1.0 - blobShadow( wsPos ) ), 1.0 );
}
